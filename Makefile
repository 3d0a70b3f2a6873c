# Two ways in (on a machine without make: sh tools/install-deps.sh first):
#   make demo   optimised build, prints the demonstration job to out/demo.prn
#   make test   sanitizer build (ASan + UBSan), every test through ctest
# Each first installs the Debian packages of tools/packages.txt that are
# missing (tools/install-deps.sh).
# `make fuzz` runs each libFuzzer target for FUZZ_SECONDS (clang build).
# `make install` builds the optimised tree and installs the tools, their
# manual pages and what they load into PREFIX (default /usr/local), under
# DESTDIR when it is set.

JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 30
PREFIX      ?= /usr/local
DESTDIR     ?=
CMAKE_FLAGS ?=

.PHONY: all demo test fuzz bench install clean deps

all: demo

# The Debian packages the build needs; silent when none is missing.
deps:
	@sh tools/install-deps.sh

build/release/CMakeCache.txt: | deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKRT_WERROR=ON $(CMAKE_FLAGS)

build/test/CMakeCache.txt: | deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DKRT_SANITIZE=ON -DKRT_WERROR=ON $(CMAKE_FLAGS)

build/fuzz/CMakeCache.txt: | deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	      -DKRT_FUZZ=ON -DKRT_SANITIZE=ON -DKRT_BENCH=OFF $(CMAKE_FLAGS)

demo: deps build/release/CMakeCache.txt
	cmake --build build/release -j $(JOBS)
	sh tools/demo.sh build/release out

test: deps build/test/CMakeCache.txt
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

fuzz: deps build/fuzz/CMakeCache.txt
	cmake --build build/fuzz -j $(JOBS) --target krt_fuzz_all
	sh tools/run-fuzzers.sh build/fuzz $(FUZZ_SECONDS)

bench: deps build/release/CMakeCache.txt
	cmake --build build/release -j $(JOBS)
	sh tools/run-benchmarks.sh build/release

install: deps build/release/CMakeCache.txt
	cmake --build build/release -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

clean:
	rm -rf build out
