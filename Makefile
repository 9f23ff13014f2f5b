# Everyday targets. `make demo` and `make test` are the two commands of the README.
R ?= R
RSCRIPT ?= Rscript
PKG := morvane
VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)

.PHONY: deps attributes install demo test check format sanitize valgrind clean

deps:
	bash tools/install_deps.sh

attributes:
	$(RSCRIPT) -e 'Rcpp::compileAttributes()'

install: deps
	$(R) CMD INSTALL --no-multiarch .

# the package installed from the tarball that R CMD build makes, so that its vignette is built
# and installed with it
demo: deps
	bash tools/install_built.sh
	$(RSCRIPT) tools/demo.R

test:
	bash tools/test.sh

check: deps
	bash tools/check.sh

sanitize:
	bash tools/sanitize.sh

valgrind:
	bash tools/valgrind.sh

format:
	clang-format -i $(filter-out src/RcppExports.cpp,$(wildcard src/*.h src/*.cpp)) \
	  $(wildcard tests/cpp/*.cpp)

clean:
	rm -rf build .rlib .rlib-san src/*.o src/*.so
