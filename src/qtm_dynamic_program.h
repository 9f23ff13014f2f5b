#pragma once

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "failure.h"
#include "finite.h"
#include "interrupt.h"
#include "qtm_rule.h"
#include "segment_cost.h"

// The candidate dynamic program: the fewest segments that each pass a local no-change test, and
// among those the least total segment cost. One test object per candidate start is fed the
// candidate segment's observations and asked `passes(gamma)`.
//
// A test type Test must provide (called on the concrete type, never through a base pointer):
//   Test(args...)                    a fresh test that has seen no observation
//   Test(Test&&), operator=(Test&&)  candidate records are moved, never copied
//   void update(double x)            feed the next observation of the segment
//   bool passes(double gamma) const  whether the segment fed so far is admissible
// A test that reads its segment's observations again when judged names the shared object it reads
// them from, built once per program from the series and alive for the whole run:
//   using Series = S;                S(std::vector<double> const& x), e.g. SeriesView
//   Test(S const&, start, args...)   a fresh test of the segment starting after position `start`
// and is still fed every observation through update, in order.

namespace qtm_detail {

constexpr unsigned long long kNotReached = std::numeric_limits<unsigned long long>::max();

// Whether Test reads its segment from a shared series object, Test::Series.
template <class Test, class = void>
struct reads_series : std::false_type {};
template <class Test>
struct reads_series<Test, std::void_t<typename Test::Series>> : std::true_type {};

// What a program over Test shares between its candidates: the series object when the test reads
// one, nothing otherwise.
template <class Test, bool = reads_series<Test>::value>
struct SharedSeries {
  explicit SharedSeries(std::vector<double> const&) {}
};
template <class Test>
struct SharedSeries<Test, true> {
  typename Test::Series series;
  explicit SharedSeries(std::vector<double> const& x) : series(x) {}
};

template <class Test>
struct CandidateState {
  unsigned long long start;
  Test test;
  unsigned long long updated_to;
  bool valid;
};

// The tables a segmentation procedure reports (indexed by position 0..n unless noted).
struct QtmTables {
  std::vector<double> cost_table;
  std::vector<unsigned long long> segment_counts;
  std::vector<unsigned long long> last_starts;
  std::vector<unsigned long long> nb;              // n entries: live candidates per step
  std::vector<unsigned long long> last_index_set;  // live starts after position n, newest first

  explicit QtmTables(unsigned long long n)
      : cost_table(n + 1, std::numeric_limits<double>::infinity()),
        segment_counts(n + 1, kNotReached),
        last_starts(n + 1, 0),
        nb(n, 0) {
    cost_table[0] = 0.0;
    segment_counts[0] = 0;
  }
};

// Segment ends of the chosen segmentation of all n observations, increasing and ending with n.
std::vector<unsigned long long> reconstruct_changepoints(
    std::vector<unsigned long long> const& last_starts);

// Brings c to position t and judges the segment (start, t] there (and only there); a segment of
// one observation, or a candidate already at t, is admissible without evaluation.
template <class Test>
void update_to_endpoint(CandidateState<Test>& c, std::vector<double> const& x, unsigned long long t,
                        double gamma) {
  c.valid = true;
  if (c.updated_to >= t) return;
  for (unsigned long long k = c.updated_to + 1; k <= t; ++k) c.test.update(x[k - 1]);
  c.updated_to = t;
  if (t - c.start >= 2) c.valid = c.test.passes(gamma);
}

// Feeds c, whose test has just been restarted, from its start up to t and judges every
// intermediate segment (start, k], stopping at the first inadmissible one.
template <class Test>
void replay_from_start(CandidateState<Test>& c, std::vector<double> const& x, unsigned long long t,
                       double gamma) {
  c.updated_to = c.start;
  c.valid = true;
  for (unsigned long long k = c.start + 1; k <= t; ++k) {
    c.test.update(x[k - 1]);
    c.updated_to = k;
    if (k - c.start >= 2 && !c.test.passes(gamma)) {
      c.valid = false;
      return;
    }
  }
}

// Whether Test restarts in place: a `reset()` member returns it to no observation while keeping
// what its engine has allocated (the gamma-engine tests reuse their pieces that way).
template <class Test, class = void>
struct restarts_in_place : std::false_type {};
template <class Test>
struct restarts_in_place<Test, std::void_t<decltype(std::declval<Test&>().reset())>>
    : std::true_type {};

// Rebuilds c from a fresh test and judges every intermediate segment (start, k], k <= t, stopping
// at the first inadmissible one.
template <class Test, class... Args>
void replay_rebuilt(CandidateState<Test>& c, std::vector<double> const& x, unsigned long long t,
                    double gamma, Args&... args) {
  c.test = Test(args...);
  replay_from_start(c, x, t, gamma);
}

// The "right" rule's catch-up after the prefix phase: as replay_rebuilt, with the test restarted
// in place where it can be, which judges exactly as a rebuilt one.
template <class Test, class... Args>
void replay_right_candidate(CandidateState<Test>& c, std::vector<double> const& x,
                            unsigned long long t, double gamma, Args&... args) {
  if constexpr (restarts_in_place<Test>::value) {
    c.test.reset();
    replay_from_start(c, x, t, gamma);
  } else {
    replay_rebuilt(c, x, t, gamma, args...);
  }
}

// The choice made at one position: value, segment count and start of the last segment.
struct StepChoice {
  double value = std::numeric_limits<double>::infinity();
  unsigned long long count = kNotReached;
  unsigned long long start = 0;
};

// The pruned programs' choice under "both": segment counts do not decrease along the live starts
// first_live..t-1, so the candidates of the least count are a prefix of them; among those, the
// least finite cost that `offered(s)` gives for a last segment (s, t], the earliest start winning
// ties. Fails when no candidate offers a finite cost.
template <class Offered>
StepChoice least_count_choice(std::vector<unsigned long long> const& segment_counts,
                              unsigned long long first_live, unsigned long long t,
                              Offered offered) {
  StepChoice c;
  const unsigned long long base = segment_counts[first_live];
  c.count = base + 1;
  for (unsigned long long s = first_live; s < t && segment_counts[s] == base; ++s) {
    const double u = offered(s);
    if (is_finite(u) && u < c.value) {
      c.value = u;
      c.start = s;
    }
  }
  if (!is_finite(c.value))
    fail("No valid finite-cost partition was found at the current endpoint.");
  return c;
}

// Cost is the segment cost, SegmentCost or ScaleCost: any type with
//   double operator()(start, end) const   the cost of the segment (start, end], in O(1)
// With a minimum length m, the last segment (s, t] is offered only for s <= t - m, so no segment
// is shorter than m; a position that no such segmentation reaches keeps count kNotReached and an
// infinite cost. The live candidates, which only decide admissibility, are kept as without it. A
// series shorter than m stays one segment.
template <class Test, class Cost, class... Args>
class CandidateProgram {
 public:
  CandidateProgram(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                   unsigned long long min_length, Args&... args)
      : x_(x),
        gamma_(gamma),
        cost_(cost),
        args_(args...),
        n_(x.size()),
        min_length_(std::max(1ULL, std::min<unsigned long long>(min_length, x.size()))),
        rule_(rule),
        tables_(n_),
        shared_(x) {}

  QtmTables run() {
    live_.reserve(n_ + 1);
    live_.push_back(fresh(0));
    if (rule_ == QtmRule::kNone) levels_.push_back({0});
    for (unsigned long long t = 1; t <= n_; ++t) {
      // a step feeds and judges up to every live candidate
      poll_interrupt((live_.size() + 1) * kFocusWork);
      tables_.nb[t - 1] = live_.size();
      StepChoice choice;
      bool checked = true;
      switch (rule_) {
        case QtmRule::kNone:
          choice = choose_none(t);
          break;
        case QtmRule::kRight:
          choice = choose_right(t, checked);
          break;
        case QtmRule::kBoth:
          choice = choose_both(t);
          break;
      }
      // with a minimum length a position may be unreachable; only an offered segmentation of
      // infinite cost is a failure there
      if (checked && !is_finite(choice.value) &&
          (min_length_ == 1 || choice.count != kNotReached)) {
        fail("No valid finite-cost partition was found at the current endpoint.");
      }
      tables_.cost_table[t] = choice.value;
      tables_.segment_counts[t] = choice.count;
      tables_.last_starts[t] = choice.start;
      live_.push_back(fresh(t));
      if (rule_ == QtmRule::kNone && choice.count != kNotReached) {
        if (choice.count >= levels_.size()) levels_.resize(choice.count + 1);
        levels_[choice.count].push_back(t);
        top_level_ = std::max(top_level_, choice.count);
      }
    }
    if (tables_.segment_counts[n_] == kNotReached) {
      fail("no segmentation into segments of at least min_length observations is admissible");
    }
    tables_.last_index_set.reserve(live_.size());
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
      tables_.last_index_set.push_back(it->start);
    }
    return std::move(tables_);
  }

 private:
  Test fresh_test(unsigned long long start) {
    return std::apply(
        [&](auto&... a) {
          if constexpr (reads_series<Test>::value) {
            return Test(shared_.series, start, a...);
          } else {
            return Test(a...);
          }
        },
        args_);
  }

  CandidateState<Test> fresh(unsigned long long start) {
    return CandidateState<Test>{start, fresh_test(start), start, true};
  }

  // The "right" rule's catch-up of one candidate: a fresh test replayed from its start to t.
  void replay_right(CandidateState<Test>& c, unsigned long long t) {
    if constexpr (reads_series<Test>::value) {
      c.test = fresh_test(c.start);
      replay_from_start(c, x_, t, gamma_);
    } else {
      std::apply([&](auto&... a) { replay_right_candidate(c, x_, t, gamma_, a...); }, args_);
    }
  }

  double offered(unsigned long long s, unsigned long long t) const {
    return tables_.cost_table[s] + cost_(s, t);
  }

  // Whether the last segment (s, t] is long enough to be offered.
  bool offerable(unsigned long long s, unsigned long long t) const { return t - s >= min_length_; }

  // "none": search the levels of equal segment count upwards; the first level holding an
  // admissible candidate with a finite value decides, later levels are not touched.
  StepChoice choose_none(unsigned long long t) {
    StepChoice c;
    for (unsigned long long j = 0; j <= top_level_ && j < levels_.size(); ++j) {
      bool found = false;
      for (unsigned long long q : levels_[j]) {
        if (!offerable(q, t)) continue;
        update_to_endpoint(live_[q], x_, t, gamma_);
        if (!live_[q].valid) continue;
        const double u = offered(q, t);
        if (!is_finite(u)) continue;
        found = true;
        if (u < c.value) {
          c.value = u;
          c.count = j + 1;
          c.start = q;
        }
      }
      if (found) break;
    }
    return c;
  }

  // "right": while the whole prefix is admissible it is the answer; after its first failure every
  // other candidate is replayed once, then each is judged at every position until it fails.
  StepChoice choose_right(unsigned long long t, bool& checked) {
    if (!live_.empty() && live_.front().start == 0) {
      update_to_endpoint(live_.front(), x_, t, gamma_);
      if (live_.front().valid) {
        checked = false;
        if (!offerable(0, t)) return StepChoice{};
        return StepChoice{cost_(0, t), 1, 0};
      }
      std::size_t kept = 0;
      for (std::size_t i = 1; i < live_.size(); ++i) {
        replay_right(live_[i], t);
        if (live_[i].valid) keep(i, kept);
      }
      live_.erase(live_.begin() + kept, live_.end());
    }
    StepChoice c;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < live_.size(); ++i) {
      auto& cand = live_[i];
      update_to_endpoint(cand, x_, t, gamma_);
      if (!cand.valid) continue;
      const unsigned long long s = cand.start;
      if (tables_.segment_counts[s] != kNotReached && offerable(s, t)) {
        const unsigned long long j = tables_.segment_counts[s] + 1;
        const double u = offered(s, t);
        if (j <= c.count && is_finite(u) && (j < c.count || u < c.value)) {
          c.value = u;
          c.count = j;
          c.start = s;
        }
      }
      keep(i, kept);
    }
    live_.erase(live_.begin() + kept, live_.end());
    return c;
  }

  // Moves live candidate i down to the next kept place, so that the survivors stay in order in
  // the one buffer.
  void keep(std::size_t i, std::size_t& kept) {
    if (i != kept) live_[kept] = std::move(live_[i]);
    ++kept;
  }

  // "both": judge from the newest candidate back to the first failure; that candidate and all
  // older ones contain a rejected sub-segment and die together.
  StepChoice choose_both(unsigned long long t) {
    StepChoice c;
    std::size_t keep_from = 0;
    for (std::size_t i = live_.size(); i-- > 0;) {
      update_to_endpoint(live_[i], x_, t, gamma_);
      if (!live_[i].valid) {
        keep_from = i + 1;
        break;
      }
    }
    if (keep_from == live_.size()) return c;  // the newest candidate failed
    if (keep_from > 0) live_.erase(live_.begin(), live_.begin() + keep_from);
    for (auto const& cand : live_) {
      const unsigned long long sc = tables_.segment_counts[cand.start];
      if (sc != kNotReached && sc + 1 < c.count && offerable(cand.start, t)) c.count = sc + 1;
    }
    for (auto const& cand : live_) {
      const unsigned long long s = cand.start;
      if (tables_.segment_counts[s] == kNotReached || tables_.segment_counts[s] + 1 != c.count ||
          !offerable(s, t)) {
        continue;
      }
      const double u = offered(s, t);
      if (is_finite(u) && u < c.value) {
        c.value = u;
        c.start = s;
      }
    }
    return c;
  }

  std::vector<double> const& x_;
  double gamma_;
  Cost const& cost_;
  std::tuple<Args&...> args_;
  unsigned long long n_;
  unsigned long long min_length_;
  QtmRule rule_;
  QtmTables tables_;
  std::vector<CandidateState<Test>> live_;
  std::vector<std::vector<unsigned long long>> levels_;
  unsigned long long top_level_ = 0;
  SharedSeries<Test> shared_;
};

// Runs the dynamic program for test type Test built from `args` for every candidate, no segment
// shorter than min_length.
template <class Test, class Cost, class... Args>
QtmTables qtm_run_min_length(std::vector<double> const& x, double gamma, QtmRule rule,
                             Cost const& cost, unsigned long long min_length, Args&&... args) {
  return CandidateProgram<Test, Cost, std::remove_reference_t<Args>...>(x, gamma, rule, cost,
                                                                        min_length, args...)
      .run();
}

// The same without a minimum length.
template <class Test, class Cost, class... Args>
QtmTables qtm_run(std::vector<double> const& x, double gamma, QtmRule rule, Cost const& cost,
                  Args&&... args) {
  return qtm_run_min_length<Test>(x, gamma, rule, cost, 1, std::forward<Args>(args)...);
}

}  // namespace qtm_detail
