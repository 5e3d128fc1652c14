# Convenience entry points; each installs missing Debian packages first.
.PHONY: test bench build clean

# The full check that CI runs: sanitizer build, every test, fuzz corpus replay.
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

clean:
	rm -rf build
