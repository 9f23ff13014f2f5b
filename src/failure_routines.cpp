/*
 * Hands failures to Rcpp::stop, which throws and so keeps the [[noreturn]] promise.
 */
#include <Rcpp.h>

#include "failure.h"

namespace qtm_detail {

void fail(const std::string& message) {
  Rcpp::stop(message);
}

}  // namespace qtm_detail
