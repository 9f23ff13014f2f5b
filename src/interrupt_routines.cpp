#include <Rcpp.h>

#include "interrupt.h"

namespace qtm_detail {

// Rcpp polls under R_ToplevelExec, so a pending interrupt unwinds the C++ frames as Rcpp's
// interrupt exception instead of long-jumping over them.
void check_user_interrupt() {
  Rcpp::checkUserInterrupt();
}

}  // namespace qtm_detail
