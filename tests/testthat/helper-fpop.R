# Plain-R oracles for the penalised segmentation with its rule for exact ties: among the
# segmentations of least penalised cost, the one whose last change is earliest, then the earliest
# change before it, and so on back.

# The change points of a segmentation read from the end, closed by the series start 0: comparing
# two such keys entry by entry orders segmentations by that rule.
ties_key <- function(ends) rev(c(0, head(ends, -1)))

# Every segmentation of the tiny series x, the least penalised cost and the segmentation the rule
# picks among those within `tol` (relative) of it.
brute_penalised <- function(x, beta, tol = 1e-9) {
  segs <- all_segmentations(length(x))
  total <- vapply(segs, function(e) segmentation_rss(x, e) + beta * (length(e) - 1), 0)
  least <- min(total)
  tied <- segs[total <= least + tol * (1 + abs(least))]
  earlier <- function(a, b) {
    ka <- ties_key(a)
    kb <- ties_key(b)
    k <- which(ka[seq_len(min(length(ka), length(kb)))] != kb[seq_len(min(length(ka), length(kb)))])
    length(k) > 0 && ka[k[1]] < kb[k[1]]
  }
  pick <- tied[[1]]
  for (e in tied[-1]) if (earlier(e, pick)) pick <- e
  list(changepoints = as.integer(pick), cost = least, tied = length(tied))
}
