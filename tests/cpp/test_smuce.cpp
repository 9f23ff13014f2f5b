/*
 * Pins down two behaviours of smuce_segmentation: which error is reported for bad arguments, and
 * which segment ends come back for noise-free step data. The first test reads error texts through
 * failure_of, while the second calls the routine directly with its last flag both off and on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
