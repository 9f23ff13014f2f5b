#pragma once

namespace qtm_detail {

// Polls for a user interrupt. Inside the package a pending interrupt abandons the current call
// as R's own interrupt does (the routine's wrapper hands it to R once the stack is unwound);
// the long scans call it without R headers so that they compile and unit-test as plain C++.
void check_user_interrupt();

}  // namespace qtm_detail
