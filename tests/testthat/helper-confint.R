# Plain-R oracle of the fewest-segment intervals: every segmentation of a short series is
# enumerated, those whose segments are all admissible and fewest in number are kept, and the
# positions each change takes among them are listed.

# The ends each change takes over the admissible segmentations with the fewest segments, given
# adm(s, e), the admissibility of the segment (s, e] (observations s+1..e).
brute_change_sets <- function(n, adm) {
  ok <- matrix(NA, n + 1, n + 1)
  judge <- function(s, e) {
    if (is.na(ok[s + 1, e + 1])) ok[s + 1, e + 1] <<- adm(s, e)
    ok[s + 1, e + 1]
  }
  kept <- Filter(function(ends) {
    starts <- c(0, ends[-length(ends)])
    all(mapply(judge, starts, ends))
  }, all_segmentations(n))
  fewest <- min(lengths(kept))
  minimal <- kept[lengths(kept) == fewest]
  lapply(seq_len(fewest - 1L), function(k) sort(unique(vapply(minimal, `[`, 0, k))))
}

# Whether confint() of `fit` lists exactly the sets of brute_change_sets(), each a run of
# consecutive positions from its lower to its upper end.
same_change_sets <- function(fit, sets) {
  ci <- confint(fit)
  nrow(ci) == length(sets) &&
    all(mapply(function(lo, hi, set) identical(as.numeric(lo:hi), as.numeric(set)),
               ci$lower, ci$upper, sets))
}
