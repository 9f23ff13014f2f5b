#!/usr/bin/env bash
# The sources of src/ that the C++ unit tests link: every .cpp file but the R layer, which is the
# files named *_routines.cpp and the generated RcppExports.cpp. With --check, lists instead every
# file of src/ whose name and content disagree (Rcpp or an R-layer header included outside the R
# layer, or an R-layer name on a plain file) and exits with 1 when there is one.
set -u
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--check" ]; then
  bad=0
  for f in src/*.h src/*.cpp; do
    case "$f" in
      src/RcppExports.cpp) continue ;;
      *_routines.cpp | *_routines.h) r_layer=1 ;;
      *) r_layer=0 ;;
    esac
    if grep -q -E '^#include (<Rcpp|"[a-z0-9_]*_routines\.h")' "$f"; then uses_r=1; else uses_r=0; fi
    if [ "$r_layer" != "$uses_r" ]; then
      if [ "$uses_r" = 1 ]; then
        echo "$f includes Rcpp or the R layer: name it *_routines.cpp or *_routines.h"
      else
        echo "$f does not include Rcpp but is named as the R layer"
      fi
      bad=1
    fi
  done
  exit "$bad"
fi
ls src/*.cpp | grep -v -e '_routines\.cpp$' -e '^src/RcppExports\.cpp$'
