\name{segment_many}
\alias{segment_many}
\alias{print.morvane_many}
\alias{tidy.morvane_many}
\alias{glance.morvane_many}
\alias{as.data.frame.morvane_many}
\title{Segment many series, sequentially or in parallel}
\description{
  Runs one procedure of the package over every series of a matrix, a list or a long data
  frame, through the \pkg{future} framework: sequentially by default, and on several cores,
  machines or a batch scheduler when a \code{future::plan()} is set. Progress is reported
  through \pkg{progressr}. The result holds the fits and one tidy data frame of all their
  segments.
}
\usage{
segment_many(x, procedure = qtm, ..., margin = 2L, value = NULL, by = NULL,
             time = NULL, seed = TRUE, keep = "segments")

\method{print}{morvane_many}(x, max_rows = 10L, ...)
\method{tidy}{morvane_many}(x, ...)
\method{glance}{morvane_many}(x, ...)
\method{as.data.frame}{morvane_many}(x, row.names = NULL, optional = FALSE, ...)
}
\arguments{
  \item{x}{the series: a matrix or a multivariate \code{ts} (one series per column, or per row
    with \code{margin = 1}), a list of series, or a data frame in long form with one
    observation per row. For \code{print}, \code{tidy}, \code{glance} and
    \code{as.data.frame}, a result of \code{segment_many}.}
  \item{procedure}{the function run on each series, called as \code{procedure(series, ...)}:
    a procedure of this package (\code{\link{qtm}}, \code{\link{pelt}}, \code{\link{smuce}},
    \ldots), its name as a string, or any function of a series.}
  \item{...}{further arguments of \code{procedure}, the same for every series.}
  \item{margin}{for a matrix, 2 when each column is a series (the layout of \code{ts} and of
    data frames) and 1 when each row is one (the layout of matrices passed to the
    \pkg{changepoint} package).}
  \item{value}{for a data frame, the name of the column of observations; by default its only
    numeric column outside \code{by}.}
  \item{by}{for a data frame, the names of the columns that identify a series; by default the
    grouping columns of a grouped data frame (\pkg{dplyr}). The series are taken in the order
    in which their keys first appear, each in the order of its rows.}
  \item{time}{for a data frame, the name of the column of times (by default the index of a
    \code{tsibble}); each series is then passed to \code{procedure} as a data frame of its
    times and observations, and its segments carry their times.}
  \item{keep}{\code{"segments"} (the default) keeps of each fit only its segments and its
    \code{glance} row, which bounds the memory of a batch of long series by the tables;
    \code{"fit"} keeps every fit in \code{$fits} as well. Results without such tables (of
    \code{focus_valid}, say) are always kept.}
  \item{seed}{the random number streams: \code{TRUE} (the default) gives each series its
    own L'Ecuyer-CMRG stream drawn from the current seed, so that results that use random numbers are the
    same under every plan and number of workers; an integer sets the seed; \code{FALSE}
    gives no streams.}
  \item{max_rows}{the number of rows of the tidy table printed.}
  \item{row.names, optional}{ignored.}
}
\details{
  Where the fits run is the user's choice, made once with \code{future::plan()}:
  \code{future::plan(future::multisession, workers = 4)} runs them in four background R
  sessions of this machine, \code{future::plan(future::cluster, workers = hosts)} on other
  machines, and the \pkg{future.batchtools} plans on a batch scheduler. Under the sequential
  plan the fits run in the calling session, one after the other. Otherwise the series are
  split into chunks of about equal numbers of observations, two per worker but none under
  500,000 observations, so that the cost of a future (tens of milliseconds) stays small
  against the fits it carries. Each worker needs \pkg{morvane} installed.

  No series costs another its fit. An error of \code{procedure} on one series is recorded in
  \code{$failures} with the series' keys and the message, and the batch goes on; a warning at
  the end counts the failures. When a worker is lost while fitting a chunk (its process ends),
  the series it was fitting is tried once more on its own, and recorded as failed if its
  worker is lost again; the other series of the chunk are fitted again, and the plan's
  workers are started afresh. An interrupt stops the workers still fitting (on this machine)
  and starts the plan's workers afresh, so that they do not go on computing.

  Progress is signalled once per series (once per chunk on workers). It is shown inside
  \code{progressr::with_progress()}, or everywhere after \code{progressr::handlers(global =
  TRUE)}; \code{progressr::handlers()} chooses how.

  Each fit is named after its series (the column or list name, its number when there is no
  name, or the keys of a data frame joined by \code{"/"}), and its \code{data_name} is that
  name.
}
\value{
  An object of class \code{"morvane_many"}, a list with
  \item{fits}{the results of \code{procedure}, named after the series: every one with
    \code{keep = "fit"}, otherwise those without tidy tables; \code{NULL} when none is kept.}
  \item{keys}{a data frame with one row per series that identifies it: the column
    \code{series} (the names), or the \code{by} columns of a data frame.}
  \item{tidy}{one data frame of the \code{\link[=tidy.morvane_segmentation]{tidy}} tables of
    all fits, each row led by the keys of its series; \code{NULL} when the procedure returns
    results without such a table.}
  \item{glance}{the \code{glance} rows of the fits, stacked in the same way.}
  \item{failures}{one row per failed series: its keys and \code{message}.}
  \item{method}{the method of the fits.}
  \code{tidy} and \code{as.data.frame} return the element \code{tidy}, \code{glance} the
  element \code{glance}.
}
\seealso{\code{\link{tidy.morvane_segmentation}}; \pkg{future} for the plans.}
\examples{
if (requireNamespace("future", quietly = TRUE)) {
set.seed(1)
m <- cbind(a = c(rnorm(50), rnorm(50, 4)), b = rnorm(100), c = rnorm(100, 2))
many <- segment_many(m, pelt)
many
glance(many)
# a long data frame, one series per site
long <- data.frame(site = rep(c("north", "south"), each = 60),
                   flow = c(rnorm(60), rnorm(30), rnorm(30, 3)))
tidy(segment_many(long, qtm, by = "site"))
# a failing series is recorded, the others are kept
bad <- list(a = m[, "a"], b = c(NA, m[-1, "b"]))
segment_many(bad)$failures
}
\dontrun{
# on four background R sessions, with a progress bar
future::plan(future::multisession, workers = 4)
progressr::with_progress(many <- segment_many(m, qtm))
future::plan(future::sequential)
}
}
\keyword{ts}
