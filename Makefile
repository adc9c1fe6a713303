# Thin wrappers: every target installs what is missing, configures and builds first.
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
RELEASE_BUILD ?= build-release
CLANG_BUILD ?= build-clang
NOTEST_BUILD ?= build-notest
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
# Warnings are errors for developers and CI; `make run WERROR=OFF` builds with a newer compiler anyway.
WERROR ?= ON
CONFIGURE = cmake -G Ninja -DQAV_WERROR=$(WERROR)
BENCHMARKS = bench_image bench_view bench_print

.PHONY: deps build run test test-sanitize test-tsan build-release build-clang build-notest bench fuzz clean

deps:
	bash scripts/install-deps.sh

build: deps
	$(CONFIGURE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/qavprint

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	$(CONFIGURE) -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQAV_SANITIZE=ON -DQAV_BENCH=OFF
	cmake --build $(SAN_BUILD) -j $(JOBS)
	# Leaks are checked in the unit tests (their own ASAN_OPTIONS); Qt keeps caches alive to the end.
	cd $(SAN_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -E '^(smoke|print_smoke|install|window_place)$$'

# The long-operation frame's tests, whose undo copy is made on a second thread, under ThreadSanitizer.
test-tsan: deps
	$(CONFIGURE) -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQAV_TSAN=ON -DQAV_CORE_ONLY=ON -DQAV_BENCH=OFF
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '^(Frame|Level)\.'

# Everything (program, tests, benchmarks) as a packager builds it, and with clang.
build-release: deps
	$(CONFIGURE) -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS)

build-clang: deps
	CC=clang CXX=clang++ $(CONFIGURE) -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(CLANG_BUILD) -j $(JOBS)

# The programs alone, as on a machine without GoogleTest, Google Benchmark and Qt Test, then installed.
build-notest: deps
	WERROR=$(WERROR) JOBS=$(JOBS) bash scripts/build-without-tests.sh $(NOTEST_BUILD)

bench: deps
	$(CONFIGURE) -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target $(BENCHMARKS)
	set -e; for b in $(BENCHMARKS); do $(RELEASE_BUILD)/bench/$$b; done

fuzz: deps
	CC=clang CXX=clang++ $(CONFIGURE) -S . -B $(FUZZ_BUILD) -DQAV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD) $(CLANG_BUILD) $(NOTEST_BUILD)
