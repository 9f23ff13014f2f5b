# Penalised segmentation by functional pruning: the optimum of op() and pelt(), in O(n log n)
# work on typical series whatever the number of changes.
fpop <- function(x, penalty = NULL, sigma2 = NULL, na_action = "fail", noise = "auto",
                 min_length = 1L) {
  penalised_fit(FPOP, "fpop", x, penalty, sigma2, data_label(substitute(x)), sys.call(),
                min_length = min_length, na_action = na_action, noise = noise)
}
