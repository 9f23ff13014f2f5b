#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "qtm_dynamic_program.h"

// Every table of two runs bit for bit: costs compared as doubles with ==, which NaN would fail.
inline void expect_same_tables(qtm_detail::QtmTables const& a, qtm_detail::QtmTables const& b,
                               std::string const& what) {
  ASSERT_EQ(a.cost_table.size(), b.cost_table.size()) << what;
  for (std::size_t i = 0; i < a.cost_table.size(); ++i) {
    ASSERT_EQ(a.cost_table[i], b.cost_table[i]) << what << " cost at " << i;
    ASSERT_EQ(a.segment_counts[i], b.segment_counts[i]) << what << " count at " << i;
    ASSERT_EQ(a.last_starts[i], b.last_starts[i]) << what << " start at " << i;
  }
  ASSERT_EQ(a.nb, b.nb) << what;
  ASSERT_EQ(a.last_index_set, b.last_index_set) << what;
}

// Whether every table of two runs is the same, for the mutation checks that count differences.
inline bool same_tables(qtm_detail::QtmTables const& a, qtm_detail::QtmTables const& b) {
  return a.cost_table == b.cost_table && a.segment_counts == b.segment_counts &&
         a.last_starts == b.last_starts && a.nb == b.nb && a.last_index_set == b.last_index_set;
}

// Series lengths for the random comparisons with a slow reference: from 1 to a few thousand,
// mostly short so that the reference stays quick.
inline unsigned long long random_length(std::mt19937& gen, int i) {
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  if (i % 400 == 0) return 2000 + pick(gen) % 1500;
  if (i % 20 == 0) return 200 + pick(gen) % 800;
  return 1 + pick(gen) % 160;
}
