# The README's commands. Each installs what is missing first, so a fresh machine needs
# nothing else: `make run` starts the program, `make test` runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# Room for more clients than the X server's default 256: eight window tests at once, each with
# WebKit's processes and its own connections, come close to it.
XVFB := $(shell if [ -z "$$DISPLAY" ]; then echo "xvfb-run -a -s '-screen 0 1920x1080x24 -maxclients 1024'"; fi)

.PHONY: all deps ui-deps build program run test test-cpp test-ui test-bench-build test-asan test-e2e test-fuzz fuzz fuzz-build \
        bench clean

all: build

deps:
	@./scripts/install-deps

ui-deps: deps
	@./scripts/npm-ci-if-needed ui

# The Debug tree (build/dev) with every test, which test-cpp runs.
build: deps ui-deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev -j $(JOBS)

# The optimised tree (build/release, the `release` preset): -O3 with debug information, so a
# crash still gives a readable trace, and no tests. It holds the program users run and install
# (`make program` builds only that: the program with its embedded front-end, and the engine it
# starts), and the benchmarks and the end-to-end tests use the same tree, so its core library is
# compiled once for all of them.
RELEASE_PROGRAM := reelharbour engine_jar

program: deps ui-deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target $(RELEASE_PROGRAM)

run: program
	./build/release/src/reelharbour

# Every step runs even when an earlier one fails, so one failure hides nothing; the run fails
# at the end, naming the steps that failed. Each step's wall time is printed as it ends.
TEST_STEPS := test-cpp test-ui test-bench-build test-asan test-e2e test-fuzz

test: build
	@failed=""; \
	for step in $(TEST_STEPS); do \
	  echo "== make $$step"; began=$$(date +%s); \
	  if $(MAKE) --no-print-directory $$step; then outcome=passed; else outcome=FAILED; failed="$$failed $$step"; fi; \
	  echo "== make $$step: $$outcome in $$(( $$(date +%s) - began )) s"; \
	done; \
	if [ -n "$$failed" ]; then echo "make test: failed steps:$$failed" >&2; exit 1; fi; \
	echo "make test: every step passed"

test-cpp:
	$(XVFB) ctest --preset dev -j $(JOBS)

test-ui:
	@if [ -f ui/package.json ] && grep -q '"test"' ui/package.json; then cd ui && npm test --silent; fi

# Every benchmark program compiles, in the optimised tree, whose core library test-e2e's program
# then links as it is; none runs here. `make bench` builds and runs them.
test-bench-build: deps ui-deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target benchmarks

# The unit tests, then the window tests kept in the sanitizer build (the folder pick), with
# AddressSanitizer in the program; leaks are not checked there (GTK, fontconfig and WebKit keep
# their caches to the end), and ubsan-window.supp names the one report that is WebKit's own.
test-asan:
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@failed=0; \
	ctest --preset asan -j $(JOBS) -LE gui || failed=1; \
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$(CURDIR)/tests/support/ubsan-window.supp \
	  $(XVFB) ctest --test-dir build/asan --output-on-failure -j 2 -L gui || failed=1; \
	exit $$failed

# The end-to-end tests drive the program users run: the optimised one, with the engine and the
# sample provider package of its tree.
test-e2e: deps ui-deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target $(RELEASE_PROGRAM) engine_samples
	@./scripts/npm-ci-if-needed tests/e2e
	@$(XVFB) ./scripts/run-e2e build/release

# libFuzzer targets (fuzz/): `make fuzz` runs each for FUZZ_SECONDS on a copy of its seed
# corpus, FUZZ_JOBS at a time; test-fuzz runs every one briefly, all at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 3
FUZZ_TARGETS := $(sort $(basename $(notdir $(wildcard fuzz/targets/*.cpp))))

fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	./fuzz/run-targets.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

test-fuzz: fuzz-build
	./fuzz/run-targets.sh build/fuzz 10 $(words $(FUZZ_TARGETS)) $(FUZZ_TARGETS)

# Builds the benchmarks in the optimised tree, then runs them all.
bench: deps ui-deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) --target benchmarks
	./scripts/run-bench build/release

clean:
	rm -rf build
