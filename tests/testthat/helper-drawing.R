# What a plotting call drew: the operations of the device's display list, each as the name of
# the graphics routine and the list of its arguments.
drawing_of <- function(expr, width = 7, height = 5) {
  grDevices::pdf(NULL, width = width, height = height)
  on.exit(grDevices::dev.off())
  grDevices::dev.control(displaylist = "enable")
  force(expr)
  ops <- grDevices::recordPlot()[[1]]
  lapply(ops, function(op) {
    routine <- op[[2]][[1]]
    list(name = if (is.list(routine)) routine$name else "", args = op[[2]][-1])
  })
}

ops_named <- function(ops, name) Filter(function(op) op$name == name, ops)
