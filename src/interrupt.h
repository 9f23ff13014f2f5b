#pragma once

#include <cstddef>

namespace qtm_detail {

// Polls for a user interrupt. Inside the package a pending interrupt abandons the current call
// as R's own interrupt does (the routine's wrapper hands it to R once the stack is unwound);
// the long scans call it without R headers so that they compile and unit-test as plain C++.
void check_user_interrupt();

// Paces the polls of a loop whose steps differ in cost: a step counts its work (the candidates
// it examined, each a few nanoseconds) plus a fixed share, and a poll comes once the count passes
// the budget. So at most every 4096 steps, and after about a million candidates (a few
// milliseconds) when steps are long.
class InterruptPacer {
 public:
  void step(std::size_t work) {
    spent_ += work + kStepShare;
    if (spent_ >= kBudget) {
      spent_ = 0;
      check_user_interrupt();
    }
  }

 private:
  static constexpr std::size_t kBudget = std::size_t(1) << 20;
  static constexpr std::size_t kStepShare = kBudget / 4096;
  std::size_t spent_ = 0;
};

}  // namespace qtm_detail
