#pragma once

#include <string>

namespace qtm_detail {

// The admissibility rules of the candidate dynamic program: "none" judges only the last segment,
// "right" every segment that ends at or after its candidate's last judged endpoint, "both" every
// sub-segment. Every engine takes the rule as this enum; a subtests string is read once, by
// qtm_rule().
enum class QtmRule { kNone, kRight, kBoth };

// The rule a subtests string selects: "none" and "right" select themselves, every other string
// "both" (the multiscale subtests all run the rule "both").
inline QtmRule qtm_rule(std::string const& subtests) {
  if (subtests == "none") return QtmRule::kNone;
  if (subtests == "right") return QtmRule::kRight;
  return QtmRule::kBoth;
}

}  // namespace qtm_detail
