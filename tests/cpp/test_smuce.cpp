#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "smuce.h"

using qtm_detail::smuce_segmentation;

namespace {

// Returns an empty string when nothing is thrown; exceptions not derived from std::runtime_error
// escape to the test.
std::string failure_of(std::vector<double> const& y, double q, double sigma2) {
  try {
    smuce_segmentation(y.data(), y.size(), q, sigma2, false);
  } catch (std::runtime_error const& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(Smuce, RefusesInvalidArgumentsBeforeReadingValues) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::vector<double> y;
    double q, sigma2;
    const char* message;
  };
  // Rows with two bad arguments fix the order of the checks: {1, nan} with q = -1 must report q,
  // so the values in y are judged last.
  const Case cases[] = {{{}, 1, 1, "y must contain at least one observation"},
                        {{}, nan, 0, "y must contain at least one observation"},
                        {{1, nan}, -1, 1, "q must be finite and nonnegative"},
                        {{1, 2}, nan, 1, "q must be finite and nonnegative"},
                        {{1, 2}, inf, 1, "q must be finite and nonnegative"},
                        {{1, nan}, 1, 0, "sigma2 must be finite and positive"},
                        {{1, 2}, 1, -1, "sigma2 must be finite and positive"},
                        {{1, 2}, 1, inf, "sigma2 must be finite and positive"},
                        {{1, 2}, 1, nan, "sigma2 must be finite and positive"},
                        {{1, inf}, 0, 1, "y must contain only finite values"},
                        {{nan}, 0, 1, "y must contain only finite values"}};
  for (Case const& c : cases) EXPECT_EQ(failure_of(c.y, c.q, c.sigma2), c.message);
}

TEST(Smuce, NoiselessStepsAreFoundExactlyByBothRoutines) {
  std::vector<double> y;
  // Four levels of 37 values give 148 points, so the expected ends are exclusive and the last
  // equals y.size().
  for (double level : {0.0, 6.0, -2.0, 4.0}) y.insert(y.end(), 37, level);
  for (bool dyadic : {false, true}) {
    EXPECT_EQ(smuce_segmentation(y.data(), y.size(), 1.0, 1.0, dyadic),
              (std::vector<int>{37, 74, 111, 148}));
    EXPECT_EQ(smuce_segmentation(y.data(), 1, 1.0, 1.0, dyadic), std::vector<int>{1});
    EXPECT_EQ(smuce_segmentation(y.data(), 37, 0.0, 1.0, dyadic), std::vector<int>{37});
  }
}

namespace {

// Series of seven shapes: change-free; new levels, large or small, at random times about `every`
// apart; small steps added to the level; a level switching on and off every `every`; outliers;
// values rounded to halves (ties between bands).
std::vector<double> smuce_series(std::mt19937& rng, int n, int shape, double every) {
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> y(n);
  double level = 0.0;
  for (int i = 0; i < n; ++i) {
    if (shape == 1 && unit(rng) < 1.0 / every) level = 3.0 * noise(rng);
    if (shape == 2 && unit(rng) < 1.0 / every) level += 0.8 * noise(rng);
    if (shape == 3 && i % static_cast<int>(every) == 0) level = level == 0.0 ? 2.5 : 0.0;
    if (shape == 6 && unit(rng) < 1.0 / every) level = 1.2 * noise(rng);
    double v = level + noise(rng);
    if (shape == 4 && unit(rng) < 0.01) v += 8.0 * noise(rng);
    if (shape == 5) v = std::round(2.0 * v) / 2.0;
    y[i] = v;
  }
  return y;
}

}  // namespace

// The program that keeps only the bounds its decisions read returns the segment ends and the
// prefix counts of the program that rescans every feasible start, both forms, on random series
// whose segments are short (rescanned), long (tracked) or both, so that the program moves
// between its two ways many times.
TEST(Smuce, TrackedBoundsGiveTheRescanningProgramsAnswers) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 4000; ++i) {
    const int n = 1 + static_cast<int>(unit(rng) * (i % 10 == 0 ? 4000 : 1200));
    const std::vector<double> y = smuce_series(rng, n, i % 7, 20.0 + 600.0 * unit(rng));
    const double q = 2.0 * unit(rng);
    const double sigma2 = 0.3 + 1.7 * unit(rng);
    for (bool dyadic : {false, true}) {
      const std::string what = "series " + std::to_string(i) + (dyadic ? ", dyadic" : "");
      ASSERT_EQ(smuce_segmentation(y.data(), y.size(), q, sigma2, dyadic),
                smuce_segmentation(y.data(), y.size(), q, sigma2, dyadic, 1, true))
          << what;
      if (i % 8 != 0) continue;
      ASSERT_EQ(qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, sigma2, dyadic),
                qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, sigma2, dyadic, 1, true))
          << what;
    }
  }
}

namespace {

// The segment ends, or the message of the failure.
std::string ends_or_failure(std::vector<double> const& y, double q, double sigma2, bool dyadic,
                            std::size_t min_length, bool literal) {
  try {
    std::string out;
    for (int end : smuce_segmentation(y.data(), y.size(), q, sigma2, dyadic, min_length, literal))
      out += std::to_string(end) + " ";
    return out;
  } catch (std::runtime_error const& e) {
    return e.what();
  }
}

}  // namespace

// The same with a minimum length, from 2 to 20, the length of the series and beyond: the ends
// (or the refusal when no segmentation into long enough segments is admissible) and the prefix
// counts, whose admissible values may then be interleaved with unreachable positions.
TEST(Smuce, TrackedBoundsWithMinimumLengthGiveTheRescanningProgramsAnswers) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 1500; ++i) {
    const int n = 1 + static_cast<int>(unit(rng) * (i % 10 == 0 ? 3000 : 800));
    const std::vector<double> y = smuce_series(rng, n, i % 7, 5.0 + 400.0 * unit(rng));
    const double q = 2.0 * unit(rng);
    const double sigma2 = 0.3 + 1.7 * unit(rng);
    const int pick = i % 22;
    const std::size_t m = pick < 19 ? 2 + pick : (pick == 19 ? n : n + 1 + pick % 3);
    for (bool dyadic : {false, true}) {
      const std::string what = "series " + std::to_string(i) + ", min_length " + std::to_string(m) +
                               (dyadic ? ", dyadic" : "");
      ASSERT_EQ(ends_or_failure(y, q, sigma2, dyadic, m, false),
                ends_or_failure(y, q, sigma2, dyadic, m, true))
          << what;
      if (i % 4 != 0) continue;
      ASSERT_EQ(qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, sigma2, dyadic, m),
                qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, sigma2, dyadic, m, true))
          << what;
    }
  }
}

// A change after a long stretch, real or a false one that a q below alpha's admits: behind it
// many feasible starts share the fewest segments, and the choice among them is read at every
// later end. Ends and prefix counts against the rescanning program, both forms, with and without
// a minimum length.
TEST(Smuce, ChangeAfterLongStretchGivesTheRescanningProgramsAnswers) {
  std::mt19937 rng(13);
  std::normal_distribution<double> noise(0.0, 1.0);
  const int n = 6000;
  for (double shift : {0.0, 0.15}) {
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i) y[i] = noise(rng) + (i >= 3 * n / 5 ? shift : 0.0);
    for (double q : {0.0, 0.5, 1.0}) {
      for (bool dyadic : {false, true}) {
        for (std::size_t m : {std::size_t{1}, std::size_t{5}}) {
          const std::string what = "shift " + std::to_string(shift) + ", q " + std::to_string(q) +
                                   ", min_length " + std::to_string(m) + (dyadic ? ", dyadic" : "");
          ASSERT_EQ(ends_or_failure(y, q, 1.0, dyadic, m, false),
                    ends_or_failure(y, q, 1.0, dyadic, m, true))
              << what;
          ASSERT_EQ(qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, 1.0, dyadic, m),
                    qtm_detail::smuce_prefix_counts(y.data(), y.size(), q, 1.0, dyadic, m, true))
              << what;
        }
      }
    }
  }
}
