#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "interrupt.h"

namespace qtm_detail {

// Order statistics of any stretch of a fixed series of finite values, read through a view of it:
// the k-th smallest of observations from..to-1 in O(log n), from one structure built once in O(n
// log n) (a wavelet matrix over the ranks of the values). Every observation gets a distinct rank,
// ties broken by position, so the answer is the value itself and agrees with any exact
// order-statistic structure fed the same stretch.
//
// It holds the sorted values (8 bytes an observation) and one bit an observation per level of the
// ceil(log2 n) levels, with a count of ones per 64 bits.
class RangeOrderStatistics {
 public:
  explicit RangeOrderStatistics(std::vector<double> const& x) : data_(x.data()), n_(x.size()) {
    std::vector<std::uint64_t> order(n_);
    std::iota(order.begin(), order.end(), 0ULL);
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::uint64_t a, std::uint64_t b) { return x[a] < x[b]; });
    poll_interrupt(n_ * kSplitWork);  // the sort above
    sorted_.resize(n_);
    std::vector<std::uint64_t> rank(n_);
    for (std::uint64_t r = 0; r < n_; ++r) {
      sorted_[r] = x[order[r]];
      rank[order[r]] = r;
    }
    std::vector<std::uint64_t>().swap(order);
    while (n_ > 1 && ((n_ - 1) >> depth_) > 0) ++depth_;  // ranks 0..n-1 take depth_ bits
    levels_.resize(depth_);
    std::vector<std::uint64_t> next(n_);
    for (int l = 0; l < depth_; ++l) {
      poll_interrupt(n_);
      const int bit = depth_ - 1 - l;
      Level& level = levels_[l];
      level.words.assign(n_ / 64 + 1, Word{0, 0});
      for (std::uint64_t i = 0; i < n_; ++i) {
        if ((rank[i] >> bit) & 1) level.words[i / 64].bits |= 1ULL << (i % 64);
      }
      for (std::uint64_t w = 1; w < level.words.size(); ++w) {
        level.words[w].ones_before =
            level.words[w - 1].ones_before + popcount(level.words[w - 1].bits);
      }
      // stable partition: observations with a 0 at this bit first, then those with a 1
      level.zeros = n_ - level.ones_to(n_);
      std::uint64_t zero_at = 0, one_at = level.zeros;
      for (std::uint64_t i = 0; i < n_; ++i) {
        next[((rank[i] >> bit) & 1) ? one_at++ : zero_at++] = rank[i];
      }
      rank.swap(next);
    }
  }

  RangeOrderStatistics(RangeOrderStatistics const&) = delete;
  RangeOrderStatistics& operator=(RangeOrderStatistics const&) = delete;

  unsigned long long size() const { return n_; }

  // observation i + 1 of the series, which must outlive this structure
  double operator[](unsigned long long i) const { return data_[i]; }

  // The k-th smallest (0-based) of observations from..to-1 (0-based); needs k < to - from <= n.
  double kth_smallest(std::uint64_t from, std::uint64_t to, std::uint64_t k) const {
    return sorted_[kth_rank(from, to, k)];
  }

  // The rank in the whole series (0-based, ties by position) of that k-th smallest, and the
  // value of a rank.
  std::uint64_t kth_rank(std::uint64_t from, std::uint64_t to, std::uint64_t k) const {
    std::uint64_t rank = 0;
    for (int l = 0; l < depth_; ++l) {
      Level const& level = levels_[l];
      const std::uint64_t ones_from = level.ones_to(from), ones_to = level.ones_to(to);
      const std::uint64_t zeros = (to - from) - (ones_to - ones_from);
      if (k < zeros) {
        from -= ones_from;
        to -= ones_to;
      } else {
        k -= zeros;
        from = level.zeros + ones_from;
        to = level.zeros + ones_to;
        rank |= 1ULL << (depth_ - 1 - l);
      }
    }
    return rank;
  }
  double value_of_rank(std::uint64_t rank) const { return sorted_[rank]; }

 private:
  // 64 bits of a level beside the count of ones before them, so that a rank reads one place
  struct Word {
    std::uint64_t bits;         // bit i: the current bit of the i-th rank in order
    std::uint64_t ones_before;  // ones in the words before this one
  };

  struct Level {
    std::vector<Word> words;
    std::uint64_t zeros = 0;

    // ones among the first i entries
    std::uint64_t ones_to(std::uint64_t i) const {
      Word const& w = words[i / 64];
      return w.ones_before + popcount(w.bits & ((1ULL << (i % 64)) - 1));
    }
  };

  // the ones of w by sums of bit fields, inlined: built without a processor-specific popcount
  // instruction, __builtin_popcountll is a library call, which took a third of a query
  static std::uint64_t popcount(std::uint64_t w) {
    w -= (w >> 1) & 0x5555555555555555ULL;
    w = (w & 0x3333333333333333ULL) + ((w >> 2) & 0x3333333333333333ULL);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return (w * 0x0101010101010101ULL) >> 56;
  }

  double const* data_;
  std::uint64_t n_;
  int depth_ = 0;
  std::vector<double> sorted_;
  std::vector<Level> levels_;
};

}  // namespace qtm_detail
