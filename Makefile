# One command to play, one to test: both do their own set-up.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
# Tests that wait on a server or the clock can lose a race on a heavily loaded machine; such a
# test gets one more run, and a real fault fails both.
CTEST_FLAGS ?= --output-on-failure --repeat until-pass:2

.PHONY: all help deps configure build run package test test-asan bench bench-build shots clean fuzz fuzz-build \
	fuzz-smoke soak format format-check

# Plain `make` builds; `make help` lists the targets.
all: build

help:
	@echo "make            build everything (installs what is missing first)"
	@echo "make run        build and start the game in a window (ARGS=... for its options)"
	@echo "make package    build, then the Debian packages brightfield and brightfield-hub in build/packages"
	@echo "make test       build, run every fuzzer briefly on its seeds, then the whole suite"
	@echo "make test-asan  the suite built with the address and undefined-behaviour sanitizers"
	@echo "make shots      build, then pictures of every screen (scripts/shots.sh)"
	@echo "make bench      the benchmarks, each figure beside its baseline"
	@echo "make fuzz       every fuzzer for FUZZ_SECONDS (60) each"
	@echo "make soak       SOAK_LOBBIES (200) lobbies against one hub for SOAK_SECONDS (600)"
	@echo "make format     apply .clang-format to every C++ file"
	@echo "make format-check  fail when a C++ file is not formatted (make test runs it)"
	@echo "make deps       install the Debian and Node packages the project needs"
	@echo "make clean      remove the build folders"

deps:
	@scripts/deps.sh

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/brightfield $(ARGS)

package: build
	@cmake --build $(BUILD) --target package

# The format check, the benchmarks' build (so that they keep compiling; they are not run here)
# and the fuzz smoke run (every fuzzer for a few seconds on its seeds) come first, then the suite.
test: format-check build bench-build fuzz-smoke
	ctest --test-dir $(BUILD) $(CTEST_FLAGS) -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan $(CTEST_FLAGS) -j $(JOBS)

# Builds every benchmark and runs the quick ones, each figure next to its baseline
# (figures and commands: docs/performance.md).
bench-build: build
	@cmake --build $(BUILD) -j $(JOBS) --target bench

bench: bench-build
	$(BUILD)/bin/bf_bench_frame
	$(BUILD)/bin/dialogue_reveal_bench
	$(BUILD)/bin/bf_bench_photo
	$(BUILD)/bin/bf_bench_startup
	$(BUILD)/bin/bf_visit_memory
	$(BUILD)/bin/bf_scene_tour

shots: build
	scripts/shots.sh

# Every fuzz target (clang, libFuzzer, address and undefined-behaviour sanitizers) for
# FUZZ_SECONDS each, FUZZ_JOBS at a time; FUZZ=name ... picks some. Findings land in
# build-fuzz/fuzz/runs/NAME/artifacts. Assertions stay on; line tables are enough for reports.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 4
FUZZ ?=
fuzz-build: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBF_FUZZ=ON -DCMAKE_BUILD_TYPE= \
	  -DCMAKE_C_FLAGS="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target bf_fuzzers

fuzz: fuzz-build
	fuzz/run-all.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ)

# Each fuzzer for a few seconds (BF_FUZZ_SMOKE_SECONDS, fixed seed) on its checked-in seeds.
fuzz-smoke: fuzz-build
	ctest --test-dir build-fuzz -L fuzz --output-on-failure -j $(JOBS)

# The soak run: SOAK_LOBBIES simulated lobbies against one hub process for SOAK_SECONDS while
# pairs of game processes play partner stories on it; the report is build/soak/REPORT.md.
SOAK_SECONDS ?= 600
SOAK_LOBBIES ?= 200
soak: build
	$(BUILD)/bin/stress_soak --seconds $(SOAK_SECONDS) --lobbies $(SOAK_LOBBIES) --out $(BUILD)/soak

format: deps
	@scripts/format.sh

format-check: deps
	@scripts/format.sh --check

clean:
	rm -rf build build-debug build-asan build-fuzz
