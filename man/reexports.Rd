\docType{import}
\name{reexports}
\alias{reexports}
\alias{tidy}
\alias{glance}
\alias{augment}
\title{Objects exported from other packages}
\description{
  These objects are imported from other packages and exported again so that
  \code{library(morvane)} is enough to use them. Follow the links for their documentation.
  \describe{
    \item{generics}{\code{\link[generics]{tidy}}, \code{\link[generics]{glance}},
      \code{\link[generics]{augment}}}
  }
  The methods for this package's results are described in
  \code{\link{tidy.morvane_segmentation}}.
}
\keyword{internal}
