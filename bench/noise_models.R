# The defaults under dependent and heavy-tailed noise: false alarms of every default, peers on the
# same series, power on the five piecewise-constant models of Fryzlewicz (2014) before (noise =
# "iid", the scale of earlier versions) and after, AR(1) accuracy, and the default's time.
# Not a test: it prints rates with their Monte Carlo standard errors for a reader to judge.
# qtm(), qtm_dyadic() and smuce() promise alpha; pelt() and fpop() the rate of their default
# penalty on independent Gaussian noise of known variance, which the script measures.
#
#   Rscript bench/noise_models.R
#
# Seeded. Series per false-alarm cell from NOISE_BENCH_REPS (default 500), per power model from
# NOISE_BENCH_POWER (default 100); NOISE_BENCH_CORES (default 8) forked workers;
# NOISE_BENCH_PARTS (default "null,rho,power,ar1,time") chooses the parts, NOISE_BENCH_MIN_N
# (default 0) the shortest false-alarm cells run.
#
# qtm_dyadic() keeps every candidate alive on a series without change (about 2 s at n = 10^4),
# so it runs at n <= 1,000; pelt() is quadratic there too and gives the same optimum as fpop(),
# so it runs at n <= 1,000 and fpop() at every length. Peers (changepoint's cpt.mean at its
# defaults, mosum with bandwidth n / 10 at alpha 0.05, stepR's stepFit at alpha 0.05) run at
# n <= 10,000 when installed.
source("bench/common.R")
source("bench/noise_generators.R")

env_int <- function(name, default) as.integer(Sys.getenv(name, as.character(default)))
reps <- env_int("NOISE_BENCH_REPS", 500L)
power_reps <- env_int("NOISE_BENCH_POWER", 100L)
cores <- env_int("NOISE_BENCH_CORES", 8L)
parts <- strsplit(Sys.getenv("NOISE_BENCH_PARTS", "null,rho,power,ar1,time"), ",")[[1L]]
# the false-alarm cells of at least this length only (to rerun the long ones)
min_length <- env_int("NOISE_BENCH_MIN_N", 0L)
alpha <- 0.05

splits <- function(f) length(changepoints(f)) > 0L
methods <- list(
  qtm = function(x) splits(qtm(x)),
  qtm_dyadic = function(x) if (length(x) <= 1000L) splits(qtm_dyadic(x)) else NA,
  smuce = function(x) splits(smuce(x)),
  pelt = function(x) if (length(x) <= 1000L) splits(pelt(x)) else NA,
  fpop = function(x) splits(fpop(x)))
peers <- list(
  cpt.mean = function(x) length(changepoint::cpts(changepoint::cpt.mean(x))) > 0L,
  mosum = function(x) length(mosum::mosum(x, G = max(5L, length(x) %/% 10L))$cpts) > 0L,
  stepR = function(x) length(stepR::stepFit(x, alpha = alpha, jumpint = FALSE)$leftEnd) > 1L)
peers <- peers[vapply(c("changepoint", "mosum", "stepR"), have_peer, NA)]

# The false-alarm rate the default penalty 2 sigma2 log n of pelt() and fpop() promises: its rate
# on independent Gaussian noise of known variance, measured on the iid cell of each length (the
# penalty is the Schwarz criterion's, not set from a level, and its rate falls with n).
promised <- c(fpop_known = function(x) splits(fpop(x, sigma2 = 1, noise = "iid")))
penalised <- c("pelt", "fpop")

# Share of series in which each method reports a change, over `count` series of one cell; the
# seed is fixed per cell so that every method sees the same series.
null_cell <- function(noise, n, count, seed, with_peers) {
  fns <- c(methods, if (noise == "iid") promised, if (with_peers) peers)
  rows <- parallel::mclapply(seq_len(count), function(i) {
    set.seed(seed + i)
    x <- noise_series(noise, n)
    vapply(fns, function(f) as.numeric(f(x)), 0)
  }, mc.cores = cores)
  colMeans(do.call(rbind, rows))
}

se_text <- function(p, count) sprintf("%5.1f (%3.1f)", 100 * p, 100 * sqrt(p * (1 - p) / count))

if ("null" %in% parts) {
  cat(sprintf("False alarms, %% of %d change-free series a cell (standard error); alpha = %g,",
              reps, alpha), "'*' where above alpha + 2 se;\n  '+' where pelt or fpop is above",
      "the rate their default penalty promises (fpop_known, on the iid cell of the length)",
      "+ 2 se\n")
  promise <- list()
  cells <- rbind(expand.grid(noise = noise_names, n = c(100L, 1000L, 10000L),
                             stringsAsFactors = FALSE),
                 data.frame(noise = c("iid", "ar0.3"), n = 100000L))
  cells <- cells[cells$n >= min_length, ]
  for (k in seq_len(nrow(cells))) {
    noise <- cells$noise[k]
    n <- cells$n[k]
    count <- if (n >= 1e5) max(reps %/% 5L, 20L) else reps
    p <- null_cell(noise, n, count, 1000L * k, n <= 10000L)
    if (noise == "iid") promise[[as.character(n)]] <- p[["fpop_known"]]
    shown <- vapply(names(p), function(m) {
      if (is.na(p[[m]])) return(sprintf("%s -", m))
      above <- function(level) {
        # a promise measured as 0 counts as one series of the cell in its standard error
        p[[m]] > level + 2 * sqrt(max(level, 1 / count) * (1 - level) / count)
      }
      mark <- if (!(m %in% names(methods))) ""
              else paste0(if (above(alpha)) "*" else "",
                          if (m %in% penalised && above(promise[[as.character(n)]])) "+" else "")
      sprintf("%s %s%s", m, se_text(p[[m]], count), mark)
    }, "")
    cat(sprintf("%-8s n = %6d (%d series): %s\n", noise, n, count,
                paste(shown, collapse = ", ")))
  }
}

if ("rho" %in% parts) {
  cat("\nThe rho above which the promise fails: qtm() and fpop() defaults on AR(1) noise;",
      "'*' where qtm is above alpha,\n  '+' where fpop is above its penalty's promise at iid",
      "(measured here on the same count of series), + 2 se\n")
  for (n in c(100L, 1000L, 10000L)) {
    known <- parallel::mclapply(seq_len(reps), function(i) {
      set.seed(77L * i + n)
      splits(fpop(stats::rnorm(n), sigma2 = 1, noise = "iid"))
    }, mc.cores = cores)
    level <- c(qtm = alpha, fpop = mean(unlist(known)))
    for (rho in c(0.5, 0.6, 0.7, 0.8, 0.9, 0.95)) {
      rows <- parallel::mclapply(seq_len(reps), function(i) {
        set.seed(77L * i + round(100 * rho))
        x <- ar1_series(n, rho)
        c(qtm = splits(qtm(x)), fpop = splits(fpop(x)))
      }, mc.cores = cores)
      p <- colMeans(do.call(rbind, rows))
      flag <- ifelse(p > level + 2 * sqrt(pmax(level, 1 / reps) * (1 - level) / reps),
                     c("*", "+"), "")
      cat(sprintf("n = %5d rho %.2f: qtm %s%s, fpop %s%s (promise %.1f)\n", n, rho,
                  se_text(p[["qtm"]], reps), flag[["qtm"]], se_text(p[["fpop"]], reps),
                  flag[["fpop"]], 100 * level[["fpop"]]))
    }
  }
}

if ("power" %in% parts) {
  if (have_peer("mosum")) {
    # the signals are those of mosum's testData(), which draws the same five models
    for (model in names(fryzlewicz_models)) {
      m <- fryzlewicz_models[[model]]
      peer <- mosum::testData(model = model, seed = 1L)
      stopifnot(isTRUE(all.equal(rep(m$levels, diff(c(1, m$starts, m$n + 1))), peer$mu)))
    }
  }
  cat(sprintf(paste("\nPower on the Fryzlewicz (2014) models: %% of %d series whose number of",
                    "changes is right; the drop from noise = \"iid\" (paired, same series),",
                    "'!' where it exceeds\n  5 points for qtm or 3 for pelt\n"), power_reps))
  for (model in names(fryzlewicz_models)) {
    rows <- parallel::mclapply(seq_len(power_reps), function(i) {
      set.seed(5000L + i)
      s <- fryzlewicz_series(model)
      right <- function(f) length(changepoints(f)) == s$changes
      c(qtm_iid = right(qtm(s$x, noise = "iid")), qtm = right(qtm(s$x)),
        pelt_iid = right(pelt(s$x, noise = "iid")), pelt = right(pelt(s$x)),
        heavy = identical(qtm(s$x)$noise_model, "heavy"))
    }, mc.cores = cores)
    p <- colMeans(do.call(rbind, rows))
    drop <- 100 * c(qtm = p[["qtm_iid"]] - p[["qtm"]], pelt = p[["pelt_iid"]] - p[["pelt"]])
    mark <- ifelse(round(drop, 6) > c(5, 3), "!", "")
    cat(sprintf(paste("%-9s qtm: iid %s -> default %s (drop %.0f%s); pelt: iid %s -> default %s",
                      "(drop %.0f%s); qtm winsorised %.0f %%\n"),
                model, se_text(p[["qtm_iid"]], power_reps), se_text(p[["qtm"]], power_reps),
                drop[["qtm"]], mark[["qtm"]], se_text(p[["pelt_iid"]], power_reps),
                se_text(p[["pelt"]], power_reps), drop[["pelt"]], mark[["pelt"]],
                100 * p[["heavy"]]))
  }
}

if ("ar1" %in% parts) {
  cat(sprintf(paste("\nAR(1) noise rho 0.3, n = 1,000, three changes of 2 marginal sd: %% of %d",
                    "series with exactly 3 changes\n"), reps))
  rows <- parallel::mclapply(seq_len(reps), function(i) {
    set.seed(9000L + i)
    x <- ar1_series(1000L, 0.3) + 2 * rep(c(0, 1, 0, 1), each = 250L)
    three <- function(f) length(changepoints(f)) == 3L
    c(qtm = three(qtm(x)), qtm_iid = three(qtm(x, noise = "iid")), fpop = three(fpop(x)),
      AR1Focus = three(qtm(x, test = "AR1Focus")))
  }, mc.cores = cores)
  p <- colMeans(do.call(rbind, rows))
  cat(paste(sprintf("%s %s", names(p), vapply(p, se_text, "", count = reps)), collapse = ", "),
      "\n")
}

if ("time" %in% parts) {
  cat("\nTime at n = 10^6, CPU, 7 alternating rounds: the default against noise = \"iid\"\n")
  set.seed(4)
  flat <- stats::rnorm(1e6)
  stepped <- flat + rep(rep(c(0, 1), length.out = 11L), each = 1e6 / 11 + 1)[seq_len(1e6)]
  for (shape in c("change-free", "ten changes")) {
    x <- if (shape == "change-free") flat else stepped
    times <- alternate_rounds(function() qtm(x), function() qtm(x, noise = "iid"))
    report_rounds(sprintf("qtm, %s", shape), times, unit = 1, unit_name = "s",
                  names = c("default", "iid"))
  }
}
