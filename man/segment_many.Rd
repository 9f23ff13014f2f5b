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
             seed = TRUE)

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
  \item{seed}{the random number streams, passed as \code{future.seed} to
    \code{\link[future.apply]{future_lapply}}: \code{TRUE} (the default) gives each series its
    own stream drawn from the current seed, so that results that use random numbers are the
    same under every plan and number of workers; an integer sets the seed; \code{FALSE}
    gives no streams.}
  \item{max_rows}{the number of rows of the tidy table printed.}
  \item{row.names, optional}{ignored.}
}
\details{
  Where the fits run is the user's choice, made once with \code{future::plan()}:
  \code{future::plan(future::multisession, workers = 4)} runs them in four background R
  sessions of this machine, \code{future::plan(future::cluster, workers = hosts)} on other
  machines, and the \pkg{future.batchtools} plans on a batch scheduler. The series are split
  into one chunk per worker, so short series cost little overhead each. Each worker needs
  \pkg{morvane} installed.

  Progress is signalled once per series. It is shown inside
  \code{progressr::with_progress()}, or everywhere after \code{progressr::handlers(global =
  TRUE)}; \code{progressr::handlers()} chooses how.

  Each fit is named after its series (the column or list name, its number when there is no
  name, or the keys of a data frame joined by \code{"/"}), and its \code{data_name} is that
  name.
}
\value{
  An object of class \code{"morvane_many"}, a list with
  \item{fits}{the results of \code{procedure}, one per series, named after the series.}
  \item{keys}{a data frame with one row per series that identifies it: the column
    \code{series} (the names), or the \code{by} columns of a data frame.}
  \item{tidy}{one data frame of the \code{\link[=tidy.morvane_segmentation]{tidy}} tables of
    all fits, each row led by the keys of its series; \code{NULL} when the procedure returns
    results without such a table.}
  \code{tidy} and \code{as.data.frame} return the element \code{tidy}; \code{glance} stacks
  the \code{glance} rows of the fits in the same way.
}
\seealso{\code{\link{tidy.morvane_segmentation}}; \pkg{future} for the plans.}
\examples{
if (requireNamespace("future.apply", quietly = TRUE)) {
set.seed(1)
m <- cbind(a = c(rnorm(50), rnorm(50, 4)), b = rnorm(100), c = rnorm(100, 2))
many <- segment_many(m, pelt)
many
glance(many)
# a long data frame, one series per site
long <- data.frame(site = rep(c("north", "south"), each = 60),
                   flow = c(rnorm(60), rnorm(30), rnorm(30, 3)))
tidy(segment_many(long, qtm, by = "site"))
}
\dontrun{
# on four background R sessions, with a progress bar
future::plan(future::multisession, workers = 4)
progressr::with_progress(many <- segment_many(m, qtm))
future::plan(future::sequential)
}
}
\keyword{ts}
