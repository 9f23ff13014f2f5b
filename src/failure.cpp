/*
 * Reports an engine's failure by throwing, so C++ destructors run before R sees the error.
 */
#include "failure.h"

#include <Rcpp.h>

namespace qtm_detail {

void fail(const std::string& message) {
  Rcpp::stop(message);
}

}  // namespace qtm_detail
