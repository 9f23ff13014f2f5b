# Every compiled routine replayed on the calls saved by data-raw/routine_calls.R: the results and
# messages must be identical() to the saved ones, whatever reorganises the sources or speeds up
# an engine.
saved <- readRDS(test_path("fixtures", "routine_calls.rds"))

test_that("saved routine calls give identical results and messages", {
  for (call in saved$calls) {
    args <- call$args
    if (call$routine == "qtm0") args[[3L]] <- saved$test_fn
    got <- tryCatch(do.call(.Call, c(list(paste0("_morvane_", call$routine)), args,
                                     PACKAGE = "morvane")),
                    error = function(e) paste("error:", conditionMessage(e)))
    expect_identical(got, call$result, info = sprintf("%s, test %s, subtests %s", call$routine,
                                                      format(args[3L]), format(args[4L])))
  }
  # the literal candidate program gives the same on QTM's calls, also with a minimum length of 1
  for (call in Filter(function(call) call$routine == "QTM", saved$calls)) {
    got <- tryCatch(do.call(.Call, c(list("_morvane_QTM_literal"), call$args, PACKAGE = "morvane")),
                    error = function(e) paste("error:", conditionMessage(e)))
    expect_identical(got, call$result, info = sprintf("QTM_literal, test %s, subtests %s",
                                                      format(call$args[3L]), format(call$args[4L])))
    got <- tryCatch(do.call(.Call, c(list("_morvane_QTM_literal_min_length"), call$args, 1L,
                                     PACKAGE = "morvane")),
                    error = function(e) paste("error:", conditionMessage(e)))
    expect_identical(got, call$result, info = sprintf("QTM_literal_min_length, test %s, subtests %s",
                                                      format(call$args[3L]), format(call$args[4L])))
  }
  # so do the literal forms of the dyadic-band and the multiscale-constrained routines
  literal_forms <- list(QTM_both_dyadic = function(args) c(args, 1L),
                        qtm_smuce_cpp = function(args) c(args, FALSE, 1L),
                        qtm_smuce_dyadic_cpp = function(args) c(args, TRUE, 1L))
  literal_names <- c(QTM_both_dyadic = "QTM_both_dyadic_literal",
                     qtm_smuce_cpp = "qtm_smuce_literal_cpp",
                     qtm_smuce_dyadic_cpp = "qtm_smuce_literal_cpp")
  for (call in Filter(function(call) call$routine %in% names(literal_forms), saved$calls)) {
    routine <- literal_names[[call$routine]]
    got <- tryCatch(do.call(.Call, c(list(paste0("_morvane_", routine)),
                                     literal_forms[[call$routine]](call$args), PACKAGE = "morvane")),
                    error = function(e) paste("error:", conditionMessage(e)))
    expect_identical(got, call$result, info = sprintf("%s on a saved call of %s", routine,
                                                      call$routine))
  }
  # the routines that take a minimum segment length give the same with a minimum length of 1
  with_unit_length <- c(QTM = "QTM_min_length", QTM_both_dyadic = "QTM_both_dyadic_min_length")
  for (call in Filter(function(call) call$routine %in% names(with_unit_length), saved$calls)) {
    routine <- with_unit_length[[call$routine]]
    got <- tryCatch(do.call(.Call, c(list(paste0("_morvane_", routine)), call$args, 1L,
                                     PACKAGE = "morvane")),
                    error = function(e) paste("error:", conditionMessage(e)))
    expect_identical(got, call$result, info = sprintf("%s, test %s, subtests %s", routine,
                                                      format(call$args[3L]), format(call$args[4L])))
  }
  # every routine of the package but the R layer's own (and the literal forms, QTM's form with
  # one list of options and the forms with a minimum length, replayed on the calls of their
  # plain forms, here and in test-qtm_front_end.R) is among them; the
  # bootstrap draws from R's generator, so its calls are compared with plain R under the same
  # seed in test-confint.R instead; the null statistic behind smuce()'s alpha is checked against
  # the smuce routines in test-smuce.R; the noise checks' statistics are compared with their
  # R forms in test-noise_check_routines.R
  own <- c("qtm_names", "QTM_literal", "QTM_literal_min_length", "QTM_options",
           "noise_spike_check", "noise_residual_stats", "result_with_elements",
           "bootstrap_change_positions_cpp", "smuce_one_segment_q_cpp", with_unit_length,
           unique(literal_names))
  routines <- sub("^_morvane_", "", names(getDLLRegisteredRoutines("morvane")$.Call))
  expect_setequal(unique(vapply(saved$calls, `[[`, "", "routine")), setdiff(routines, own))
})
