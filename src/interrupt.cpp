#include "interrupt.h"

#include <Rcpp.h>

namespace qtm_detail {

namespace {

void poll_interrupt(void*) {
  R_CheckUserInterrupt();
}

}  // namespace

// R_CheckUserInterrupt would long-jump over C++ frames; under R_ToplevelExec the jump stops at
// the top-level context and is reported as FALSE, so the stack unwinds by exception instead.
void check_user_interrupt() {
  if (!R_ToplevelExec(poll_interrupt, nullptr)) throw Rcpp::internal::InterruptedException();
}

}  // namespace qtm_detail
