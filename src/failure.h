#pragma once

#include <string>

namespace qtm_detail {

// Stops the current call with `message`. Inside the package this raises the R error condition
// (an Rcpp exception caught by the routine's wrapper); the engines call it without R headers so
// that they compile and unit-test as plain C++.
[[noreturn]] void fail(const std::string& message);

}  // namespace qtm_detail
