\name{segmentation_path}
\alias{segmentation_path}
\alias{print.morvane_path}
\alias{tidy.morvane_path}
\alias{plot.morvane_path}
\title{Every segmentation over a range of thresholds or penalties}
\description{
  The distinct segmentations that \code{\link{qtm}} gives for thresholds \code{gamma} in a
  range, or that \code{\link{pelt}} and \code{\link{fpop}} give for penalties in a range
  (CROPS), with the interval of the threshold or penalty over which each holds.
}
\usage{
segmentation_path(fit, range = NULL, tol = 1e-6)
\method{print}{morvane_path}(x, digits = getOption("digits") - 3L, ...)
\method{tidy}{morvane_path}(x, ...)
\method{plot}{morvane_path}(x, main = NULL, xlab = NULL, ylab = "Number of changes",
     col = "#0072B2", lwd = 3, ...)
}
\arguments{
  \item{fit}{a segmentation made by \code{qtm()}, \code{pelt()} or \code{fpop()}; its other
    settings are kept and its \code{sigma2} held, as its call is run again (as
    \code{update()} does) at each threshold or penalty.}
  \item{range}{two increasing numbers: the thresholds (for \code{qtm}) or the penalties, at
    least 0, to cover. \code{NULL} takes, for \code{qtm}, the thresholds of \code{alpha} =
    0.5 and 0.01 (the range its table covers), and for the penalised fits
    \code{c(1, 10) * log(n) * sigma2}.}
  \item{tol}{for \code{qtm}, the width, relative to the range, below which an interval between
    two different segmentations is not halved further.}
  \item{x}{a path.}
  \item{digits}{significant digits to print.}
  \item{main, xlab, ylab, col, lwd}{titles, colour and width of the bars.}
  \item{...}{passed to \code{\link[graphics]{plot.default}} by \code{plot}; ignored by the
    others.}
}
\details{
  \strong{Thresholds.} A larger \code{gamma} admits more segments, so the fewest segments
  cannot rise with it, and among segmentations with that many segments the least cost cannot
  rise either (the package's tests check both on random series for rules \code{"both"},
  \code{"right"}, \code{"none"} and \code{"both_msl"}). Hence when the fits at both ends of an
  interval agree, so does every threshold between, and the path halves the range until each
  interval holds one segmentation or is narrower than \code{tol} times the range. No
  segmentation is missed; the threshold at which one gives way to the next is known to within
  that width (it lies between one row's \code{gamma_to} and the next row's
  \code{gamma_from}).

  \strong{Penalties.} The optimal penalised cost is the least over segmentations of their
  residual sum of squares plus the penalty times their changes, concave and piecewise linear
  in the penalty. Given the optima at two penalties, a fit where their lines meet either finds
  one of them (then no other segmentation is optimal between) or a new one, and both sides are
  searched again (Haynes, Eckley and Fearnhead, 2017). Each segmentation costs about one fit,
  and the boundaries are exact: consecutive rows meet at the penalty where their costs are
  equal. Each row is the least-RSS segmentation with its number of changes.
}
\value{
  A list of class \code{"morvane_path"}: \code{table}, a data frame with one row per
  segmentation in increasing order of the threshold or penalty (\code{gamma_from} and
  \code{gamma_to}, or \code{penalty_from} and \code{penalty_to}; \code{changes}; \code{rss},
  the residual sum of squares); \code{ends}, the segment ends of each row; \code{fits}, the
  number of fits made; \code{parameter}, \code{range}, \code{method} and \code{data_name}.
  \code{tidy} gives the table with the segment ends as text, and \code{plot} the number of
  changes against the threshold or penalty.
}
\references{
  Haynes, K., Eckley, I. A. and Fearnhead, P. (2017). Computationally efficient changepoint
    detection for a range of penalties. \emph{Journal of Computational and Graphical
    Statistics}, 26(1), 134--143. \doi{10.1080/10618600.2015.1116445}
}
\seealso{\code{\link{qtm}}, \code{\link{pelt}}, \code{\link{seg_neigh}} for the least RSS of
  every number of segments.}
\examples{
set.seed(2)
x <- c(rnorm(100), rnorm(100, 1), rnorm(100, -0.5))
path <- segmentation_path(pelt(x))
path
plot(path)
segmentation_path(qtm(x), range = c(5, 40))
}
