#pragma once

#include <map>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "qtm_dynamic_program.h"

namespace qtm_detail {

// The alive starts of rule "right", each dying at its own first failure, grouped by segment count
// for the choice. Until the whole prefix (0, t] first fails the literal program keeps every start
// unjudged, and its live list holds them all.
class RightAliveStarts {
 public:
  explicit RightAliveStarts(unsigned long long n) : alive_(n + 1, 0) {}

  bool prefix_phase() const { return prefix_phase_; }
  bool alive(unsigned long long s) const { return alive_[s] != 0; }

  // the literal program's live list at the start of step t
  unsigned long long live_count(unsigned long long t) const {
    return prefix_phase_ ? t : alive_count_;
  }

  unsigned long long first_alive() {
    while (first_alive_ + 1 < alive_.size() && !alive_[first_alive_]) ++first_alive_;
    return first_alive_;
  }

  void add(unsigned long long s, unsigned long long count) {
    alive_[s] = 1;
    ++alive_count_;
    CountGroup& g = by_count_[count];
    ++g.alive;
    g.starts.push_back(s);
  }

  // Dead starts leave their count's list lazily, at choice time; an emptied count goes now.
  void kill(unsigned long long s, unsigned long long count) {
    alive_[s] = 0;
    --alive_count_;
    auto it = by_count_.find(count);
    if (it != by_count_.end() && --it->second.alive == 0) by_count_.erase(it);
  }

  // The whole prefix (0, t] while it passes; then, among the alive starts of the least count
  // that offers a finite cost, the least cost `offered(s)`, the earliest start winning ties.
  // Only the starts up to t - min_length that some segmentation reaches are offered; with a
  // minimum length above 1 a position that none reaches with a finite cost stays unreached.
  template <class Offered>
  StepChoice choose(double prefix_cost, unsigned long long t, unsigned long long min_length,
                    Offered offered) {
    if (prefix_phase_ && alive_[0]) {
      return t >= min_length ? StepChoice{prefix_cost, 1, 0} : StepChoice{};
    }
    prefix_phase_ = false;
    StepChoice c;
    for (auto& group : by_count_) {
      if (group.first == kNotReached) break;  // the last key: starts no segmentation reaches
      auto& starts = group.second.starts;
      std::size_t keep = 0;
      for (std::size_t i = 0; i < starts.size(); ++i) {
        const unsigned long long s = starts[i];
        if (!alive_[s]) continue;
        starts[keep++] = s;
        if (t - s < min_length) continue;
        const double u = offered(s);
        if (is_finite(u) && u < c.value) {
          c.value = u;
          c.count = group.first + 1;
          c.start = s;
        }
      }
      starts.resize(keep);
      if (is_finite(c.value)) break;
    }
    if (!is_finite(c.value) && min_length == 1)
      fail("No valid finite-cost partition was found at the current endpoint.");
    return c;
  }

  // "lastIndexSet": the live starts after position n, newest first
  void live_starts(unsigned long long n, std::vector<unsigned long long>& out) const {
    for (unsigned long long s = n + 1; s-- > 0;) {
      if (alive_[s] || prefix_phase_) out.push_back(s);
    }
  }

 private:
  struct CountGroup {
    unsigned long long alive = 0;
    std::vector<unsigned long long> starts;  // increasing; may still hold dead starts
  };
  std::vector<char> alive_;
  unsigned long long alive_count_ = 0;
  unsigned long long first_alive_ = 0;
  bool prefix_phase_ = true;
  std::map<unsigned long long, CountGroup> by_count_;
};

}  // namespace qtm_detail
