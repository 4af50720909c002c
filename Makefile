# The front door: every target installs what is missing, then drives CMake.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
# CI builds treat every warning as an error.
CMAKE_FLAGS ?= $(if $(CI),-DSTEREO_WERROR=ON)
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test asan-test bench fuzz package clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/viewer/stereo

test: build
	ctest --preset dev -j $(JOBS)

asan-test: deps
	cmake --preset asan $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The Debian package in $(BUILD)/package/, then the test that unpacks it.
package: build
	cd $(BUILD) && cpack -G DEB
	ctest --preset dev -L package

bench: deps
	cmake --preset bench
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run-all.sh $(BENCH_BUILD)

fuzz: deps
	cmake --preset fuzz $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run-all.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
