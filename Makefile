# Convenience entry points; each installs missing Debian packages first.
.PHONY: run test bench build fuzz clean

FUZZ_SECONDS ?= 180

# Builds ambrix-server and runs it in the foreground on the checkout's own
# data folder and registry under run/ (created on the first start; the port is
# RUN_PORT, one that needs no privileges). Ctrl-C stops it in order.
RUN_DIR := $(CURDIR)/run
RUN_PORT ?= 8099
RUN_KEY := $(RUN_DIR)/registry/machine/Software/Norvane Software/Ambrix Pro/Ambrix Server
run:
	bash scripts/install-deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF
	cmake --build build/release --target ambrix-server
	@if [ ! -f "$(RUN_KEY)/.values" ]; then \
	  umask 077; mkdir -p "$(RUN_KEY)" "$(RUN_DIR)/data"; \
	  printf 'dword\tServerPort\t%s\ndword\tRebootServerPort\t%s\n' $(RUN_PORT) $(RUN_PORT) > "$(RUN_KEY)/.values"; \
	  printf 'dword\tDirectoryServerPort\t5100\ndword\tRebootDirectoryServerPort\t5100\n' >> "$(RUN_KEY)/.values"; \
	  printf 'string\tDirectoryServerAddress\tlocalhost\nstring\tRebootDirectoryServerAddress\tlocalhost\n' >> "$(RUN_KEY)/.values"; \
	fi
	AX_REGISTRY_ROOT="$(RUN_DIR)/registry" AX_SERVER_DIR="$(RUN_DIR)/data" build/release/server/app/ambrix-server

# The full check that CI runs: layering, sanitizer build, every test, fuzz corpus replay.
test:
	bash .ci/run

# Optimised build without sanitizers; runs every benchmark in bench/.
bench:
	bash scripts/install-deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=ON
	cmake --build build/release --target benchmarks
	@set -e; for b in build/release/bench/bench_*; do echo "== $$b"; "$$b"; done

build:
	bash scripts/install-deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF
	cmake --build build/release

# libFuzzer (clang) runs every fuzz target for FUZZ_SECONDS each
# (make fuzz FUZZ_SECONDS=900 FUZZ_TARGETS="fuzz_lzw_decode").
fuzz:
	bash scripts/install-deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
	  -DAX_FUZZ=ON -DAX_TESTS=OFF -DAX_BENCH=OFF
	cmake --build build/fuzz --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/run-fuzzers build/fuzz

clean:
	rm -rf build
