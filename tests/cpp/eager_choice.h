#pragma once

#include "qtm_least_count.h"

// Lowers the least-count choosers' thresholds for one scope (when `on`), so that short series
// take the survivors' path.
class EagerChoice {
 public:
  explicit EagerChoice(bool on = true) : saved_(qtm_detail::least_count_tuning) {
    if (on) qtm_detail::least_count_tuning = {2, 1};
  }
  ~EagerChoice() { qtm_detail::least_count_tuning = saved_; }
  EagerChoice(EagerChoice const&) = delete;
  EagerChoice& operator=(EagerChoice const&) = delete;

 private:
  qtm_detail::LeastCountTuning saved_;
};
