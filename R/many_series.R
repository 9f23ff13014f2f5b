# Many series at once: one procedure of the package run over every series of a matrix, a list or
# a long data frame. The user's future::plan() decides where the fits run (here, in this session,
# under the sequential plan; otherwise on its workers, in chunks); progressr reports progress when
# its handlers are on; every series draws its random numbers from its own stream, so the fits do
# not depend on the plan or on the number of workers. No series costs another its fit: an error
# is recorded for its series, a worker lost while fitting a chunk costs only the series of that
# chunk, each tried once more on its own, and an interrupt stops the workers.

# The procedures a name may give; a function is taken as it is.
many_procedures <- c("qtm", "qtm_dyadic", "qtm_custom", "smuce", "op", "pelt", "fpop",
                     "seg_neigh", "ar1_single_change")

segment_many <- function(x, procedure = qtm, ..., margin = 2L, value = NULL, by = NULL,
                         time = NULL, seed = TRUE, keep = "segments") {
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
  keep <- match_choice(keep, c("segments", "fit"), "keep",
                       "'keep' must be \"segments\" or \"fit\"", call = call)
  many <- split_series(x, margin, value, by, time, call)
  count <- length(many$names)
  progress <- if (requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = count)
  } else {
    function(...) NULL
  }
  job <- fit_job(procedure, list(...), keep, progress)
  seeds <- series_seeds(count, seed)
  records <- if (runs_here()) {
    job(many$series, seeds, many$names)
  } else {
    fit_on_workers(many, seeds, job, c(list(procedure), list(...)))
  }
  collect_batch(records, many, keep)
}

# TRUE when the fits run in this session: no future package, a sequential plan or one worker.
runs_here <- function() {
  !requireNamespace("future", quietly = TRUE) || inherits(future::plan("next"), "sequential") ||
    future::nbrOfWorkers() <= 1L
}

# One L'Ecuyer-CMRG stream per series, the streams that parallel::nextRNGStream() draws from a
# start seed: the session's random numbers (seed = TRUE, which advances them by one draw) or a
# given integer; NULL (seed = FALSE) leaves the generator as it is.
series_seeds <- function(count, seed) {
  if (isFALSE(seed)) return(NULL)
  if (isTRUE(seed)) seed <- sample.int(.Machine$integer.max, 1L)
  saved <- saved_rng()
  on.exit(restore_rng(saved))
  set.seed(as.integer(seed), kind = "L'Ecuyer-CMRG")
  state <- .Random.seed
  streams <- vector("list", count)
  for (i in seq_len(count)) {
    state <- parallel::nextRNGStream(state)
    streams[[i]] <- state
  }
  streams
}

saved_rng <- function() get0(".Random.seed", envir = globalenv(), inherits = FALSE)

restore_rng <- function(saved) {
  if (is.null(saved)) {
    if (exists(".Random.seed", envir = globalenv(), inherits = FALSE)) {
      rm(".Random.seed", envir = globalenv())
    }
  } else {
    assign(".Random.seed", saved, envir = globalenv())
  }
}

# The function that fits a list of series (or, in this session, the series that a function of
# their number gives one at a time, so that a matrix is not copied into a list of columns),
# here or on a worker, made here so that its
# environment holds only the procedure, its arguments and the progress signal and not the whole
# input. It returns one record per series (batch_record()) and leaves the generator of the
# session it runs in as it found it. With a `trace` file it writes there its host and process
# and, before each fit, the number of the series, so that the series that was being fitted when
# a worker was lost is known. On a worker it signals progress once for the chunk: each signal
# travels to the main session as a message of its own, which costs more than a short fit.
fit_job <- function(procedure, dots, keep, progress) {
  # values, not promises, which would carry the caller's frame (and the input) to the workers
  force(procedure)
  force(keep)
  force(progress)
  # without arguments to pass on the call has no `...`, which the procedure's call would record
  # by matching it
  fitter <- if (length(dots)) do.call(function(...) function(series) procedure(series, ...), dots)
            else function(series) procedure(series)
  function(series, seeds, names, trace = NULL) {
    take <- if (is.function(series)) series else function(i) series[[i]]
    saved <- saved_rng()
    on.exit(restore_rng(saved))
    if (!is.null(trace)) {
      trace <- file(trace, "w")
      on.exit(close(trace), add = TRUE)
      writeLines(c(Sys.info()[["nodename"]], Sys.getpid()), trace)
    }
    records <- vector("list", length(names))
    for (i in seq_along(names)) {
      if (!is.null(trace)) {
        writeLines(as.character(i), trace)
        flush(trace)
      }
      if (!is.null(seeds)) assign(".Random.seed", seeds[[i]], envir = globalenv())
      fit <- tryCatch(fitter(take(i)), error = function(e) e)
      records[[i]] <- batch_record(fit, names[[i]], keep)
      if (is.null(trace)) progress()
    }
    if (!is.null(trace)) progress(amount = length(names))
    records
  }
}

# What a batch keeps of one series: its segments (the rows of tidy()) and its glance() row, and
# the fit itself when `keep` is "fit" or when the result is of a kind without those tables; for
# an error, its message.
batch_record <- function(fit, name, keep) {
  if (inherits(fit, "error")) return(list(error = conditionMessage(fit)))
  if (is.list(fit) && !is.null(fit$data_name)) fit$data_name <- name
  if (!inherits(fit, tabled_classes)) return(list(fit = fit))
  record <- if (inherits(fit, "morvane_segmentation") && is_mean_fit(fit)) {
    mean_fit_tables(fit)
  } else {
    list(tidy = tidy(fit), glance = glance(fit))
  }
  if (keep == "fit") record$fit <- fit
  record
}

# What a chunk's trace file tells: the host and process that fitted it and the number of the
# last series it started (NA when unknown).
read_trace <- function(chunk) {
  lines <- tryCatch(suppressWarnings(readLines(chunk$trace)), error = function(e) character(0))
  list(host = lines[1L], pid = suppressWarnings(as.integer(lines[2L])),
       started = if (length(lines) > 2L) as.integer(lines[length(lines)]) else NA_integer_)
}

# The chunks that take up the series of a chunk whose worker was lost: the series it was
# fitting on its own, counted as tried once more, and the others of the chunk as before; each
# series on its own when the trace does not tell which series it was.
retry_chunks <- function(chunk) {
  started <- read_trace(chunk)$started
  if (is.na(started)) {
    return(lapply(chunk$members, function(i) list(members = i, tries = chunk$tries + 1L)))
  }
  others <- chunk$members[-started]
  c(list(list(members = chunk$members[started], tries = chunk$tries + 1L)),
    if (length(others)) list(list(members = others, tries = 1L)))
}

# Runs `job` over the series on the workers of the plan, in chunks of about equal work (their
# number of observations), a few per worker so that the loads even out and a lost worker costs
# little. A chunk whose worker is lost is tried again series by series once the other running
# chunks are in and the workers are started afresh; a series lost a second time is recorded as
# failed. The loop polls for interrupts while it waits; on an interrupt (or any error) the
# workers still fitting are stopped and started afresh.
fit_on_workers <- function(many, seeds, job, functions) {
  workers <- future::nbrOfWorkers()
  shared <- user_globals(functions)
  queue <- lapply(work_chunks(many$sizes, workers), function(m) list(members = m, tries = 1L))
  records <- vector("list", length(many$names))
  running <- list()
  lost <- FALSE
  launched <- 0L
  trace_dir <- tempfile("morvane_workers")
  dir.create(trace_dir)
  finished <- FALSE
  on.exit({
    if (!finished) stop_workers(running)
    unlink(trace_dir, recursive = TRUE)
  })
  while (length(queue) || length(running)) {
    while (!lost && length(queue) && length(running) < workers) {
      chunk <- queue[[1L]]
      queue <- queue[-1L]
      launched <- launched + 1L
      chunk$trace <- file.path(trace_dir, launched)
      chunk$future <- launch_chunk(job, lapply(chunk$members, many$series), seeds[chunk$members],
                                   many$names[chunk$members], chunk$trace, shared)
      running[[length(running) + 1L]] <- chunk
    }
    done <- which(vapply(running, function(chunk) chunk_resolved(chunk$future), NA))
    if (!length(done)) {
      if (lost && !length(running)) {
        restart_workers()
        lost <- FALSE
      } else {
        Sys.sleep(0.002)
      }
      next
    }
    for (chunk in running[done]) {
      value <- tryCatch(future::value(chunk$future), error = function(e) e)
      if (!inherits(value, "error")) {
        records[chunk$members] <- value
      } else if (!inherits(value, "FutureError")) {
        # an error outside the fits, which the job records itself (a worker without the
        # package, say): every series of the chunk carries it
        records[chunk$members] <- list(list(error = paste(
          "the worker could not fit the chunk of this series:", conditionMessage(value))))
      } else if (chunk$tries == 1L || length(chunk$members) > 1L) {
        # the others may be running on the worker that is left: the workers are started
        # afresh once they are in
        lost <- TRUE
        queue <- c(retry_chunks(chunk), queue)
      } else {
        lost <- TRUE
        records[[chunk$members]] <- list(error = paste(
          "the worker fitting this series stopped, also when tried again:",
          conditionMessage(value)))
      }
    }
    running <- running[-done]
  }
  if (lost) restart_workers()
  finished <- TRUE
  records
}

# Chunks of consecutive series, about `total / (4 workers)` observations each but none under
# 10^5 observations unless the whole input is smaller, so that the cost of a future (a few
# milliseconds) stays small against the fits it carries.
work_chunks <- function(sizes, workers) {
  target <- max(sum(sizes) / (2 * workers), 5e5)
  chunk <- cumsum(sizes) %/% target
  unname(split(seq_along(sizes), match(chunk, unique(chunk))))
}

# The future of one chunk, with its globals named: finding them from the job would walk the
# package's own functions, at a cost of a large part of a second per future.
launch_chunk <- function(job, series, seeds, names, trace, shared) {
  future::future(job(series, seeds, names, trace),
                 globals = c(list(job = job, series = series, seeds = seeds, names = names,
                                  trace = trace), shared$globals),
                 packages = shared$packages, seed = FALSE)
}

# The variables and packages that the user's functions among the procedure and its arguments
# refer to, which the workers need as well.
user_globals <- function(functions) {
  globals <- list()
  packages <- "morvane"
  for (f in Filter(is.function, functions)) {
    if (isNamespace(topenv(environment(f)))) next
    found <- future::getGlobalsAndPackages(quote(f()), envir = list2env(list(f = f)))
    globals <- c(globals, found$globals[setdiff(names(found$globals), c("f", names(globals)))])
    packages <- union(packages, found$packages)
  }
  list(globals = globals, packages = packages)
}

# A future whose worker is lost counts as resolved: its value() raises the loss.
chunk_resolved <- function(f) isTRUE(tryCatch(future::resolved(f), error = function(e) TRUE))

# Ends the processes of this host that are still fitting a chunk and starts the plan's workers
# afresh, so that they do not go on computing after an interrupt.
stop_workers <- function(running) {
  if (!length(running)) return(invisible())
  here <- Sys.info()[["nodename"]]
  for (chunk in running) {
    owner <- read_trace(chunk)
    if (identical(owner$host, here) && !is.na(owner$pid) && owner$pid != Sys.getpid()) {
      tools::pskill(owner$pid)
    }
  }
  restart_workers()
}

# The same plan with new worker processes: leaving the plan shuts its workers down, setting it
# again starts new ones.
restart_workers <- function() {
  strategy <- future::plan("list")
  suppressWarnings(tryCatch(future::plan(future::sequential), error = function(e) NULL))
  future::plan(strategy)
  invisible()
}

# The records of a batch as its result: the fits kept, the stacked tidy and glance tables under
# the keys of their series, and one row per failed series with its message. A warning tells of
# the failures.
collect_batch <- function(records, many, keep) {
  failed <- vapply(records, function(r) !is.null(r$error), NA)
  kept <- vapply(records, function(r) !is.null(r$fit), NA)
  fits <- if (any(kept)) stats::setNames(lapply(records[kept], `[[`, "fit"), many$names[kept])
  ok <- !failed
  failures <- cbind(many$keys[failed, , drop = FALSE],
                    message = vapply(records[failed], `[[`, "", "error"),
                    stringsAsFactors = FALSE)
  rownames(failures) <- NULL
  method <- batch_method(records[ok])
  out <- structure(list(fits = fits, keys = many$keys,
                        tidy = stack_tables(records[ok], many$keys[ok, , drop = FALSE], "tidy"),
                        glance = stack_tables(records[ok], many$keys[ok, , drop = FALSE],
                                              "glance"),
                        failures = failures, method = method),
                   class = "morvane_many")
  if (any(failed)) {
    warning(simpleWarning(sprintf(
      "%d of %d series failed; their messages are in $failures, the other fits are kept",
      sum(failed), length(records)), call = NULL))
  }
  out
}

batch_method <- function(records) {
  for (r in records) {
    method <- if (!is.null(r$glance)) r$glance$method else if (is.list(r$fit)) r$fit$method
    if (is.character(method)) return(method[1L])
  }
  NULL
}

# One data frame of the tables `which` of the records, each led by the keys of its series; NULL
# when a record has none.
stack_tables <- function(records, keys, which) {
  tables <- lapply(records, `[[`, which)
  if (!length(tables) || any(vapply(tables, is.null, NA))) return(NULL)
  rows <- vapply(tables, function(t) length(t[[1L]]), 1L)
  columns <- names(tables[[1L]])
  same <- all(vapply(tables, function(t) identical(names(t), columns), NA))
  body <- if (same) {
    stats::setNames(lapply(columns, function(column) {
      pieces <- lapply(tables, `[[`, column)
      if (is.object(pieces[[1L]])) do.call(c, unname(pieces)) else unlist(pieces, use.names = FALSE)
    }), columns)
  } else {
    do.call(rbind, lapply(tables, as.data.frame, stringsAsFactors = FALSE))
  }
  out <- cbind(keys[rep.int(seq_len(nrow(keys)), rows), , drop = FALSE],
               as_table(body), stringsAsFactors = FALSE)
  rownames(out) <- NULL
  out
}

# The series of `x`: their number, their names, their sizes (numbers of observations), a data
# frame of keys that identify each of them (the column `series`, names or numbers, or the key
# columns of a long data frame), and `series(i)`, which gives series i when it is needed, so that
# a matrix is not copied into a list of its columns at once.
split_series <- function(x, margin, value, by, time, call) {
  if (is.data.frame(x)) return(split_data_frame(x, value, by, time, call))
  if (is.matrix(x)) {
    margin <- check_whole(margin, "margin", call = call)
    if (!margin %in% 1:2) stop_arg("'margin' must be 1 (one series a row) or 2 (a column)", call)
    count <- dim(x)[margin]
    labels <- dimnames(x)[[margin]]
    timed <- margin == 2L && stats::is.ts(x)
    start <- if (timed) stats::start(x)
    frequency <- if (timed) stats::frequency(x)
    series <- function(i) {
      s <- if (margin == 1L) x[i, ] else x[, i]
      names(s) <- NULL
      # the columns of a multivariate time series keep its time base
      if (timed) stats::ts(s, start = start, frequency = frequency) else s
    }
    sizes <- rep(dim(x)[3L - margin], count)
  } else if (is.list(x)) {
    labels <- names(x)
    count <- length(x)
    series <- function(i) x[[i]]
    sizes <- vapply(x, NROW, 1L, USE.NAMES = FALSE)
  } else {
    stop_arg(sprintf(paste0("'x' must be a matrix, a list of series or a data frame, not %s; ",
                            "for one series call the procedure itself"), describe(x)), call)
  }
  if (is.null(labels) || anyNA(labels) || !all(nzchar(labels))) {
    labels <- as.character(seq_len(count))
  }
  list(series = series, names = labels, sizes = sizes,
       keys = data.frame(series = labels, stringsAsFactors = FALSE))
}

# A long data frame: the observations in column `value`, one series for each combination of the
# columns `by` (by default the grouping columns of a grouped data frame, or the key of a
# tsibble), in order of appearance. With a column `time` (by default the index of a tsibble)
# each series is a data frame of its times and observations.
split_data_frame <- function(x, value, by, time, call) {
  if (inherits(x, "tbl_ts")) {
    if (is.null(by)) by <- tsibble::key_vars(x)
    if (is.null(time)) time <- tsibble::index_var(x)
    x <- as.data.frame(x)
  }
  if (is.null(by)) by <- setdiff(names(attr(x, "groups")), ".rows")
  if (!is.character(by) || !length(by) || !all(by %in% names(x))) {
    stop_arg("'by' must name the columns of 'x' that identify the series", call)
  }
  if (!is.null(time) && !(is.character(time) && length(time) == 1L && time %in% names(x))) {
    stop_arg("'time' must name the column of 'x' that holds the times", call)
  }
  if (is.null(value)) {
    numeric <- setdiff(names(x)[vapply(x, is.numeric, NA)], c(by, time))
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
  names(rows) <- NULL
  first <- vapply(rows, `[`, 1L, 1L)
  keys <- keys[first, , drop = FALSE]
  rownames(keys) <- NULL
  observations <- x[[value]]
  times <- if (!is.null(time)) x[[time]]
  series <- if (is.null(time)) {
    function(i) observations[rows[[i]]]
  } else {
    function(i) data.frame(time = times[rows[[i]]], value = observations[rows[[i]]])
  }
  list(series = series, sizes = lengths(rows),
       names = do.call(paste, c(unname(lapply(keys, as.character)), sep = "/")), keys = keys)
}

tabled_classes <- c("morvane_segmentation", "morvane_neighbourhood", "morvane_ar1_change")

tidy.morvane_many <- function(x, ...) x$tidy

glance.morvane_many <- function(x, ...) x$glance

as.data.frame.morvane_many <- function(x, row.names = NULL, optional = FALSE, ...) x$tidy

print.morvane_many <- function(x, max_rows = 10L, ...) {
  failed <- if (is.null(x$failures)) 0L else nrow(x$failures)
  total <- nrow(x$keys)
  cat(sprintf("%d series segmented", total - failed))
  if (is.character(x$method)) cat(" by", x$method)
  cat("\n")
  if (!is.null(x$tidy)) {
    print(utils::head(x$tidy, max_rows), row.names = FALSE)
    if (nrow(x$tidy) > max_rows) cat(sprintf("... %d more rows\n", nrow(x$tidy) - max_rows))
  }
  if (failed) {
    cat(sprintf("%d of %d series failed:\n", failed, total))
    print(utils::head(x$failures, max_rows), row.names = FALSE, right = FALSE)
    if (failed > max_rows) cat(sprintf("... %d more failures\n", failed - max_rows))
  }
  cat(if (!is.null(x$fits)) "The fits are in $fits; ",
      "tidy() and glance() give one row per segment and per series",
      if (failed) "; $failures holds the messages.\n" else ".\n", sep = "")
  invisible(x)
}
