#pragma once

#include <gtest/gtest.h>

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
