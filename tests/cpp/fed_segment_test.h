#pragma once

#include <deque>
#include <vector>

#include "qtm_dynamic_program.h"

// Segment tests built over a small series in the unit tests. A test that reads its segment from a
// shared series object gets one over the whole series, kept alive until the program ends (tests
// hold a pointer to it); any other test is built from its arguments alone.

template <class Series>
Series const& kept_series(std::vector<double> const& xs) {
  static std::deque<std::vector<double>> values;
  static std::deque<Series> series;
  values.push_back(xs);
  series.emplace_back(values.back());
  return series.back();
}

// A test of the segment made of all of xs that has seen no observation yet.
template <class Test, class... Args>
Test fresh_over(std::vector<double> const& xs, Args... args) {
  if constexpr (qtm_detail::reads_series<Test>::value) {
    return Test(kept_series<typename Test::Series>(xs), 0, args...);
  } else {
    return Test(args...);
  }
}

// The same test fed every observation of xs.
template <class Test, class... Args>
Test fed(std::vector<double> const& xs, Args... args) {
  Test t = fresh_over<Test>(xs, args...);
  for (double x : xs) t.update(x);
  return t;
}
