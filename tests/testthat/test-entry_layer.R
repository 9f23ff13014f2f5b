test_that("argument conversion errors reach R with Rcpp's messages", {
  expect_error(.Call("_morvane_focus_valid_cpp", c(1, 2), c(1, 2), FALSE),
               "Expecting a single value: [extent=2].", fixed = TRUE)
  expect_error(.Call("_morvane_focus_valid_cpp", c("a", "b"), 1, FALSE),
               "Not compatible with requested type: [type=character; target=double].",
               fixed = TRUE)
  expect_error(.Call("_morvane_focus_valid_cpp", NULL, 1, FALSE),
               "Not compatible with requested type: [type=NULL; target=double].", fixed = TRUE)
})

test_that("routines are registered with their arities and nothing else is callable", {
  routines <- getDLLRegisteredRoutines("morvane")$.Call
  arity <- c(`_morvane_OP` = 2L, `_morvane_PELT` = 2L, `_morvane_FPOP` = 2L, `_morvane_SN` = 2L,
             `_morvane_AR1_rho` = 1L,
             `_morvane_AR1_single_change` = 5L, `_morvane_consistency_sharp_statistic_cpp` = 4L,
             `_morvane_focus_valid_cpp` = 3L, `_morvane_QTM` = 14L, `_morvane_qtm0` = 5L,
             `_morvane_QTM_literal` = 14L, `_morvane_QTM_min_length` = 15L,
             `_morvane_QTM_options` = 2L,
             `_morvane_QTM_literal_min_length` = 15L,
             `_morvane_QTM_both_dyadic_min_length` = 3L,
             `_morvane_QTM_both_dyadic` = 2L, `_morvane_qtm_smuce_cpp` = 3L,
             `_morvane_qtm_smuce_dyadic_cpp` = 3L, `_morvane_verzelen_statistic_cpp` = 4L,
             `_morvane_robust_noise_variance` = 1L, `_morvane_qtm_names` = 0L,
             `_morvane_noise_spike_check` = 2L, `_morvane_noise_residual_stats` = 2L,
             `_morvane_result_with_elements` = 3L,
             `_morvane_OP_min_length` = 3L, `_morvane_PELT_min_length` = 3L,
             `_morvane_SN_min_length` = 3L, `_morvane_qtm_smuce_min_length_cpp` = 5L,
             `_morvane_smuce_prefix_counts_cpp` = 5L, `_morvane_bootstrap_change_positions_cpp` = 4L,
             `_morvane_smuce_one_segment_q_cpp` = 3L, `_morvane_QTM_both_dyadic_literal` = 3L,
             `_morvane_qtm_smuce_literal_cpp` = 5L)
  got <- vapply(routines, function(r) r$numParameters, 0L)
  expect_identical(got[order(names(got))], arity[order(names(arity))])
  # a registered routine called with the wrong number of arguments is refused by R
  expect_error(.Call("_morvane_focus_valid_cpp", 1, 2))
  # dynamic lookup is off: an exported-but-unregistered C symbol cannot be reached
  expect_error(.Call("focus_valid_cpp", c(1, 2), 1, FALSE, PACKAGE = "morvane"))
  expect_error(.Call("R_init_morvane", NULL, PACKAGE = "morvane"))
})
