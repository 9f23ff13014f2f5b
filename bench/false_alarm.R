# Achieved false-alarm rate and detection power of qtm() with its default alpha = 0.05, against
# peers on the same simulated series. Not a test: it prints the rates, with their Monte Carlo
# standard errors, for a reader to judge.
#
#   Rscript bench/false_alarm.R [series per cell, default 500] [lengths] [methods]
#
# Lengths and methods, comma-separated, narrow the run to the cells that matter (for example
# `Rscript bench/false_alarm.R 500 1000,10000 "qtm alpha 0.05,qtm_dyadic alpha 0.05"`); a method
# named there runs at every length named, the long ones included, and the AR(1) part is left
# out unless its name ("AR1Focus") is among them.
#
# False alarm: the share of Gaussian series without change in which a change is reported.
# Power: the share of series with one mean change of 3 sqrt(30 / n) noise standard deviations
# in the middle in which a change is reported within n / 20 observations of it.
# Peers: changepoint's PELT with the MBIC penalty, mosum (alpha = 0.05) and stepR's SMUCE
# (alpha = 0.05), each only when installed; this package's pelt() and smuce() as well.
# Lengths 30 to 1,000 for every method; 3,000 and 10,000 for the mean tests whose runs stay
# near-linear there and the peers that keep up. Then the AR(1) FOCuS test on AR(1) noise
# (coefficient 0.5, estimated in each series), false alarms only, n = 100 to 2,000.
# Other families, false alarms only, each on its own null series (exponential for "gamma_rate",
# AR(1) with coefficient 0.5, estimated in each series, for the AR(1) tests, Gaussian for the
# others): run only when named among the methods, at the lengths named
# (`Rscript bench/false_alarm.R 500 1000,10000 "gamma_rate both,AR1 both"`), with the note of
# the last fit (whether its threshold is extended beyond the table) and the CPU seconds a fit.
source("bench/common.R")
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args)) as.integer(args[1L]) else 500L
lengths <- int_list_arg(args, 2L, c(30L, 100L, 300L, 1000L, 3000L, 10000L))
chosen <- if (length(args) >= 3L) trimws(strsplit(args[3L], ",", fixed = TRUE)[[1L]])

methods <- list(
  `qtm alpha 0.05` = function(x) changepoints(qtm(x)),
  `qtm right alpha 0.05` = function(x) changepoints(qtm(x, subtests = "right")),
  `qtm_dyadic alpha 0.05` = function(x) changepoints(qtm_dyadic(x)),
  `qtm both_focus_lil alpha 0.05` = function(x) changepoints(qtm(x, subtests = "both_focus_lil")),
  `qtm both_calibrated alpha 0.05` = function(x) {
    changepoints(qtm(x, subtests = "both_calibrated"))
  },
  `morvane pelt` = function(x) changepoints(pelt(x)),
  `morvane smuce` = function(x) changepoints(smuce(x))
)
if (requireNamespace("changepoint", quietly = TRUE)) {
  methods$`changepoint PELT MBIC` <- function(x) {
    changepoint::cpts(changepoint::cpt.mean(x / mad(diff(x)) * sqrt(2), method = "PELT",
                                            penalty = "MBIC"))
  }
}
if (requireNamespace("mosum", quietly = TRUE)) {
  methods$`mosum alpha 0.05` <- function(x) {
    mosum::mosum(x, G = max(5L, length(x) %/% 8L), alpha = 0.05)$cpts
  }
}
if (requireNamespace("stepR", quietly = TRUE)) {
  methods$`stepR smuce alpha 0.05` <- function(x) {
    fit <- stepR::stepFit(x, alpha = 0.05, family = "gauss", sd = mad(diff(x)) / sqrt(2))
    fit$rightEnd[-nrow(fit)]
  }
}
# the methods run at the long lengths
long_methods <- intersect(names(methods), c(
  "qtm alpha 0.05", "qtm right alpha 0.05", "qtm both_focus_lil alpha 0.05",
  "qtm both_calibrated alpha 0.05", "morvane pelt", "changepoint PELT MBIC", "mosum alpha 0.05",
  "stepR smuce alpha 0.05"))

ar1_noise <- function(n) as.numeric(stats::arima.sim(list(ar = 0.5), n))
other_families <- list(
  `gamma_rate both` = list(test = "gamma_rate", noise = stats::rexp),
  `gaussian_variance both` = list(test = "gaussian_variance", noise = stats::rnorm),
  `AR1 both` = list(test = "AR1", noise = ar1_noise),
  `AR1Focus both` = list(test = "AR1Focus", noise = ar1_noise),
  `AR1 right` = list(test = "AR1", subtests = "right", noise = ar1_noise),
  `AR1Profile both` = list(test = "AR1Profile", noise = ar1_noise),
  `AR1Profile right` = list(test = "AR1Profile", subtests = "right", noise = ar1_noise),
  `WilcoxonCost both` = list(test = "WilcoxonCost", noise = stats::rnorm),
  `MedianMoodCost right` = list(test = "MedianMoodCost", subtests = "right",
                                noise = stats::rnorm),
  `gaussian_mean both_lengthonly` = list(test = "gaussian_mean", subtests = "both_lengthonly",
                                         noise = stats::rnorm),
  `gaussian_mean both_correction` = list(test = "gaussian_mean", subtests = "both_correction",
                                         noise = stats::rnorm))
other_chosen <- intersect(names(other_families), chosen)
if (length(other_chosen)) chosen <- setdiff(chosen, other_chosen)

unknown <- setdiff(chosen, c(names(methods), "AR1Focus"))
if (length(unknown)) stop("unknown methods: ", paste(unknown, collapse = ", "))
cat(sprintf("%d series per cell; standard error of a rate near 0.05: %.3f\n\n", reps,
            sqrt(0.05 * 0.95 / reps)))
# the longest length of a family's table: beyond it the threshold is extrapolated
tabled <- function(family) {
  tab <- asNamespace("morvane")$qtm_null_quantiles
  max(tab$n[tab$family == family])
}
cat(sprintf(paste("tabled up to n = %d (qtm both), %d (right), %d (both_focus_lil),",
                  "%d (both_calibrated), %d (qtm_dyadic), %d (AR1Focus both)\n\n"),
            tabled("gaussian_mean/both"), tabled("gaussian_mean/right"),
            tabled("gaussian_mean/both_focus_lil"), tabled("gaussian_mean/both_calibrated"),
            tabled("dyadic/both"), tabled("AR1Focus/both")))
if (length(other_chosen)) {
  ns <- asNamespace("morvane")
  for (name in other_chosen) {
    family <- other_families[[name]]
    rule <- if (is.null(family$subtests)) "both" else family$subtests
    cat(sprintf("%s: tabled up to n = %d\n", name,
                tabled(ns$qtm_null_family(family$test, rule))))
    rows <- lapply(lengths, function(n) {
      set.seed(3000 + n)
      cpu <- 0
      note <- ""
      false_alarm <- mean(vapply(seq_len(reps), function(i) {
        x <- family$noise(n)
        cpu <<- cpu + cpu_time(fit <- suppressWarnings(qtm(x, test = family$test,
                                                             subtests = rule)))
        if (!is.null(fit$alpha_note)) note <<- fit$alpha_note
        length(changepoints(fit)) > 0L
      }, NA))
      data.frame(n = n, method = name, false_alarm = false_alarm,
                 se = round(sqrt(false_alarm * (1 - false_alarm) / reps), 4), alpha_note = note,
                 cpu_per_fit = round(cpu / reps, 3))
    })
    print(do.call(rbind, rows), row.names = FALSE)
    cat("\n")
  }
  if (!length(chosen)) quit(save = "no")
}
for (n in lengths) {
  set.seed(1000 + n)
  null_series <- replicate(reps, rnorm(n), simplify = FALSE)
  # a change that shrinks like 1 / sqrt(n), so that power stays between 0 and 1
  delta <- 3 * sqrt(30 / n)
  change_series <- lapply(seq_len(reps), function(i) {
    rnorm(n) + c(rep(0, n %/% 2), rep(delta, n - n %/% 2))
  })
  rows <- list()
  run <- if (!is.null(chosen)) intersect(names(methods), chosen) else if (n <= 1000L)
    names(methods) else long_methods
  for (name in run) {
    f <- methods[[name]]
    false_alarm <- mean(vapply(null_series, function(x) length(f(x)) > 0L, NA))
    power <- mean(vapply(change_series, function(x) {
      cp <- f(x)
      length(cp) > 0L && any(abs(cp - n %/% 2) <= max(1L, n %/% 20L))
    }, NA))
    rows[[length(rows) + 1L]] <- data.frame(
      n = n, delta = round(delta, 2), method = name, false_alarm = false_alarm,
      se = round(sqrt(false_alarm * (1 - false_alarm) / reps), 4), power = power)
  }
  print(do.call(rbind, rows), row.names = FALSE)
  cat("\n")
}

if (!is.null(chosen) && !"AR1Focus" %in% chosen) quit(save = "no")
cat("AR(1) noise, coefficient 0.5: false alarms of qtm(test = \"AR1Focus\")\n")
ar1_reps <- max(100L, reps %/% 3L)
rows <- list()
for (n in c(100L, 200L, 500L, 1000L, 2000L)) {
  set.seed(2000 + n)
  series <- replicate(ar1_reps, as.numeric(stats::arima.sim(list(ar = 0.5), n)),
                      simplify = FALSE)
  rates <- vapply(c("both", "right", "none"), function(rule) {
    mean(vapply(series, function(x) {
      length(changepoints(suppressWarnings(qtm(x, test = "AR1Focus", subtests = rule)))) > 0L
    }, NA))
  }, 0)
  rows[[length(rows) + 1L]] <- data.frame(n = n, series = ar1_reps, both = rates[["both"]],
                                          right = rates[["right"]], none = rates[["none"]])
}
print(do.call(rbind, rows), row.names = FALSE)
