#pragma once

#include <vector>

namespace qtm_detail {

// Read-only view of the series a dynamic program runs on. A test that needs its segment's
// observations keeps a pointer to the program's one view and its own start instead of a copy, so
// that a candidate costs the same memory however long its segment grows. The view also lends work
// space to the judgement under way: the program judges one candidate at a time, so one buffer
// serves them all.
class SeriesView {
 public:
  explicit SeriesView(std::vector<double> const& x) : data_(x.data()), size_(x.size()) {}
  SeriesView(SeriesView const&) = delete;
  SeriesView& operator=(SeriesView const&) = delete;

  // observation i + 1 of the series
  double operator[](unsigned long long i) const { return data_[i]; }
  unsigned long long size() const { return size_; }
  // the observations from position `from` on, for scans that run through a stretch in order
  double const* from(unsigned long long from) const { return data_ + from; }

  // Work space for one judgement; its contents are the caller's until the next call.
  std::vector<double>& work() const { return work_; }

  // The prefix sums S_0 = 0, S_i = S_(i-1) + (x_(start+i) - ref), i = 1..count, of the segment of
  // `count` observations after `start`, summed in order (as a test fed the segment would), in the
  // work space.
  std::vector<double> const& prefix_sums(unsigned long long start, unsigned long long count,
                                         double ref) const {
    work_.resize(count + 1);
    double s = 0.0;
    work_[0] = s;
    for (unsigned long long i = 1; i <= count; ++i) {
      s += data_[start + i - 1] - ref;
      work_[i] = s;
    }
    return work_;
  }

 private:
  double const* data_;
  unsigned long long size_;
  mutable std::vector<double> work_;
};

}  // namespace qtm_detail
