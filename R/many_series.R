# Many series at once: one procedure of the package run over every series of a matrix, a list or
# a long data frame, through the future framework. The user's future::plan() decides where the
# fits run (sequentially by default, or on cores, machines or a scheduler); progressr reports
# progress when its handlers are on; every series draws its random numbers from its own stream,
# so the fits do not depend on the plan or on the number of workers.

# The procedures a name may give; a function is taken as it is.
many_procedures <- c("qtm", "qtm_dyadic", "qtm_custom", "smuce", "op", "pelt", "seg_neigh",
                     "ar1_single_change")

segment_many <- function(x, procedure = qtm, ..., margin = 2L, value = NULL, by = NULL,
                         seed = TRUE) {
  call <- sys.call()
  if (is.character(procedure)) {
    procedure <- get(match_choice(procedure, many_procedures, "procedure",
                                  "Unknown procedure: '%s'.", call = call),
                     envir = asNamespace("morvane"), mode = "function")
  }
  if (!is.function(procedure)) {
    stop_arg(sprintf("'procedure' must be a function or the name of a procedure, not %s",
                     describe(procedure)), call)
  }
  if (!requireNamespace("future.apply", quietly = TRUE)) {
    stop_arg("segment_many() needs the package future.apply: install.packages(\"future.apply\")",
             call)
  }
  many <- split_series(x, margin, value, by, call)
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = length(many$series))
  } else {
    function(...) NULL
  }
  fits <- future.apply::future_lapply(many$series, fit_one_series(procedure, progress), ...,
                                      future.seed = seed)
  # a fit is named after its series, not after the argument inside the worker
  fits <- Map(function(fit, name) {
    if (is.list(fit) && !is.null(fit$data_name)) fit$data_name <- name
    fit
  }, fits, names(many$series))
  structure(list(fits = fits, keys = many$keys, tidy = bind_by_series(fits, many$keys, tidy)),
            class = "morvane_many")
}

# The function run on the workers, made here so that its environment holds only the procedure
# and the progress signal and not the whole input.
fit_one_series <- function(procedure, progress) {
  function(series, ...) {
    fit <- procedure(series, ...)
    progress()
    fit
  }
}

# The series of `x` as a named list, with a data frame of keys that identify each of them: the
# column `series` (names or numbers) or, for a long data frame, its grouping columns.
split_series <- function(x, margin, value, by, call) {
  if (is.data.frame(x)) return(split_data_frame(x, value, by, call))
  if (is.matrix(x)) {
    margin <- check_whole(margin, "margin", call = call)
    if (!margin %in% 1:2) stop_arg("'margin' must be 1 (one series a row) or 2 (a column)", call)
    count <- dim(x)[margin]
    labels <- dimnames(x)[[margin]]
    series <- lapply(seq_len(count), function(i) {
      s <- if (margin == 1L) x[i, ] else x[, i]
      names(s) <- NULL
      # the columns of a multivariate time series keep its time base
      if (margin == 2L && stats::is.ts(x)) stats::ts(s, start = stats::start(x),
                                                     frequency = stats::frequency(x)) else s
    })
  } else if (is.list(x)) {
    series <- unname(x)
    labels <- names(x)
  } else {
    stop_arg(sprintf(paste0("'x' must be a matrix, a list of series or a data frame, not %s; ",
                            "for one series call the procedure itself"), describe(x)), call)
  }
  if (is.null(labels) || anyNA(labels) || !all(nzchar(labels))) {
    labels <- as.character(seq_along(series))
  }
  names(series) <- labels
  list(series = series, keys = data.frame(series = labels, stringsAsFactors = FALSE))
}

# A long data frame: the observations in column `value`, one series for each combination of the
# columns `by` (by default the grouping columns of a grouped data frame), in order of appearance.
split_data_frame <- function(x, value, by, call) {
  if (is.null(by)) by <- setdiff(names(attr(x, "groups")), ".rows")
  if (!is.character(by) || !length(by) || !all(by %in% names(x))) {
    stop_arg("'by' must name the columns of 'x' that identify the series", call)
  }
  if (is.null(value)) {
    numeric <- setdiff(names(x)[vapply(x, is.numeric, NA)], by)
    if (length(numeric) != 1L) {
      stop_arg("'value' must name the column of 'x' that holds the observations", call)
    }
    value <- numeric
  }
  if (!is.character(value) || length(value) != 1L || !value %in% names(x)) {
    stop_arg("'value' must name the column of 'x' that holds the observations", call)
  }
  keys <- as.data.frame(x)[by]
  id <- do.call(paste, c(unname(lapply(keys, as.character)), sep = "\r"))
  rows <- split(seq_len(nrow(x)), factor(id, levels = unique(id)))
  first <- vapply(rows, `[`, 1L, 1L)
  keys <- keys[first, , drop = FALSE]
  rownames(keys) <- NULL
  series <- lapply(rows, function(i) x[[value]][i])
  names(series) <- do.call(paste, c(unname(lapply(keys, as.character)), sep = "/"))
  list(series = series, keys = keys)
}

tabled_classes <- c("morvane_segmentation", "morvane_neighbourhood", "morvane_ar1_change")

# One data frame from a table per fit (tidy or glance), each led by the keys of its series; NULL
# when there are no fits or they are of a kind that has no such table.
bind_by_series <- function(fits, keys, table_of) {
  if (!length(fits) || !all(vapply(fits, inherits, NA, tabled_classes))) return(NULL)
  tables <- lapply(fits, table_of)
  rows <- vapply(tables, NROW, 1L)
  out <- cbind(keys[rep.int(seq_len(nrow(keys)), rows), , drop = FALSE],
               do.call(rbind, unname(tables)))
  rownames(out) <- NULL
  out
}

tidy.morvane_many <- function(x, ...) x$tidy

glance.morvane_many <- function(x, ...) bind_by_series(x$fits, x$keys, glance)

as.data.frame.morvane_many <- function(x, row.names = NULL, optional = FALSE, ...) x$tidy

print.morvane_many <- function(x, max_rows = 10L, ...) {
  cat(sprintf("%d series segmented", length(x$fits)))
  method <- if (length(x$fits) && is.list(x$fits[[1L]])) x$fits[[1L]]$method
  if (is.character(method)) cat(" by", method)
  cat("\n")
  if (!is.null(x$tidy)) {
    print(utils::head(x$tidy, max_rows), row.names = FALSE)
    if (nrow(x$tidy) > max_rows) cat(sprintf("... %d more rows\n", nrow(x$tidy) - max_rows))
  }
  cat("The fits are in $fits; tidy() and glance() give one row per segment and per series.\n")
  invisible(x)
}
