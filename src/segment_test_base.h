#pragma once

#include "finite.h"

namespace qtm_detail {

// Interface shared by every segment test. The dynamic programs hold tests by value and call
// the concrete type's members, so the virtual functions only matter for the default `passes`.
//
// A test type T used by the candidate dynamic program must provide:
//   T(extra constructor arguments...)   a fresh test that has seen no observation
//   T(T&&), T& operator=(T&&)           records are moved, never copied: TestBase deletes the
//                                       copies and keeps the moves, so a test class declares
//                                       neither unless it owns a resource of its own
//   void update(double x)               feed the next observation of the segment
//   bool passes(double gamma) const     whether the segment fed so far is free of change
class TestBase {
 public:
  virtual ~TestBase() = default;
  virtual void update(double x) = 0;
  virtual double statistic() const = 0;
  // Passes when the statistic is finite and not above the threshold (a NaN gamma fails).
  virtual bool passes(double gamma) const {
    const double s = statistic();
    return qtm_detail::is_finite(s) && gamma >= s;
  }

 protected:
  TestBase() = default;
  TestBase(const TestBase&) = delete;
  TestBase(TestBase&&) = default;
  TestBase& operator=(const TestBase&) = delete;
  TestBase& operator=(TestBase&&) = default;
};

}  // namespace qtm_detail
