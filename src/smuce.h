#pragma once

#include <cstddef>
#include <vector>

namespace qtm_detail {

// Multiscale-constrained segmentation of a Gaussian series y[0..n-1] with known noise variance
// sigma2. A segment is admissible when one level mu lies, for every sub-interval of length len
// (with `dyadic`, every sub-interval whose length is a power of two), within
//   |mean - mu| <= (sqrt(2 (ln(n / len) + 1)) + q) sqrt(sigma2 / len).
// Among the segmentations with the fewest admissible segments it takes the one whose levels,
// each the admissible level closest to its segment mean, leave the least residual sum of squares.
// Returns the 1-based index of each segment's last observation, increasing and ending with n.
// Memory is linear in n.
// Segments shorter than min_length (at least 1) are never formed, except that a series shorter
// than it stays one segment. Without a minimum length the program keeps the level bounds of
// only the starts the decisions read (time near-linear in n on long segments); `literal`
// rescans every feasible start at every end instead, the reference it must agree with exactly.
std::vector<int> smuce_segmentation(double const* y, std::size_t n, double q, double sigma2,
                                    bool dyadic, std::size_t min_length = 1, bool literal = false);

// The fewest admissible segments of every prefix y[0..t-1], t = 0..n, by the same program.
std::vector<int> smuce_prefix_counts(double const* y, std::size_t n, double q, double sigma2,
                                     bool dyadic, std::size_t min_length = 1, bool literal = false);

// The least q at which smuce_segmentation keeps all of y[0..n-1] in one segment: the multiscale
// statistic of the best single level,
//   min over mu of max over the sub-intervals I of |mean(I) - mu| sqrt(len / sigma2)
//                                                   - sqrt(2 (ln(n / len) + 1)),
// len = |I| (powers of two only with `dyadic`). Negative when every q >= 0 keeps one segment.
// Time O(n^2) (O(n log n) with `dyadic`), memory O(n).
double smuce_one_segment_q(double const* y, std::size_t n, double sigma2, bool dyadic);

}  // namespace qtm_detail
