#pragma once

#include <cstddef>

namespace qtm_detail {

// Polls for a user interrupt. Inside the package a pending interrupt abandons the current call
// as R's own interrupt does (the routine's wrapper hands it to R once the stack is unwound);
// the long scans call it without R headers so that they compile and unit-test as plain C++.
void check_user_interrupt();

// Work between two polls of poll_interrupt. A unit is one pass of a plain arithmetic inner loop
// (one origin, one stored value, one transition): about a nanosecond. kPollWork units take a few
// milliseconds, so that an interrupt is seen well within 0.1 s while the poll itself (about a
// microsecond) costs nothing measurable.
constexpr unsigned long long kPollWork = 1ULL << 20;

// Dearer passes count several units: a split judged with square roots or logarithms, and a
// FOCuS update of a candidate with the check of its bound or hull (measured at 100 to 250 ns).
constexpr unsigned long long kSplitWork = 4;
constexpr unsigned long long kFocusWork = 32;

// The fixed share of one step of a loop whose steps differ in cost (the candidates it examines
// counted on top): a poll at least every 4096 steps.
constexpr unsigned long long kStepWork = kPollWork / 4096;

// Work counted since the last poll, shared by every loop (the engines run on one thread only).
inline unsigned long long work_since_poll = 0;

// Counts `work` units, done or about to be done, and polls once kPollWork have gathered. A long
// loop calls it once per step with that step's work, however unevenly the work is spread.
inline void poll_interrupt(unsigned long long work) {
  work_since_poll += work;
  if (work_since_poll >= kPollWork) {
    work_since_poll = 0;
    check_user_interrupt();
  }
}

}  // namespace qtm_detail
