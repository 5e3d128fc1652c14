# Convenience entry points; each installs missing Debian packages first.
.PHONY: run install-services client ide-host admin dsadmin convert test bench build fuzz screenshots clean tsan

FUZZ_SECONDS ?= 180

# Builds norvane-dirserver and ambrix-server (warnings as errors) and runs
# both in the foreground on the checkout's own run/ folder, listening on
# 127.0.0.1 only (registry, data folders, created on the first start, when
# both servers' built-in administrators get passwords of their own, the two
# are given one communication password so that the product server registers,
# and the sample project is made; ports RUN_PORT and RUN_DS_PORT need no
# privileges). Ctrl-C stops both in order (scripts/run-servers). With a
# display (DISPLAY or WAYLAND_DISPLAY) ambrix-client starts too, once the
# server listens (scripts/run-client); closing it leaves the servers running.
# A folder in use or a port held stops it before anything is installed or
# built; the build folder is configured only when it needs it
# (scripts/configure-build). It builds axtdump too, which checks a copy of
# RUN_DIR (axtdump --check).
RUN_DIR := $(CURDIR)/run
# Empty: 8099 and 5100 for make run; the programs that connect to it (client,
# admin, dsadmin, ide-host) take the ports of RUN_DIR's last start
# (scripts/run-port), moved ones too.
RUN_PORT ?=
RUN_DS_PORT ?=
run:
	bash scripts/run-servers --check build/release "$(RUN_DIR)" $(or $(RUN_PORT),8099) $(or $(RUN_DS_PORT),5100)
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-server norvane-dirserver ax-admin-passwords ax-pair-directory \
	  ax-setup-sample axtdump ambrix-client ax_scc_rcs ax_scc_ownlib
	bash scripts/run-client --wait build/release "$(RUN_DIR)" $(or $(RUN_PORT),8099) & \
	bash scripts/run-servers build/release "$(RUN_DIR)" $(or $(RUN_PORT),8099) $(or $(RUN_DS_PORT),5100)

# Installs both servers as systemd services from a release build
# (scripts/install-services, as root): a service user, the programs in
# /opt/ambrix, one data folder /srv/ambrix with the registry, both data
# folders and the administrators' passwords (drawn and printed once), the two
# servers paired, and the units, the product server after the directory
# server. INSTALL_ARGS passes options, for example
# INSTALL_ARGS="--port 9000 --ds-port 9100 --listen 192.168.1.5 --sample".
INSTALL_ARGS ?=
install-services:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-server norvane-dirserver ax-admin-passwords ax-pair-directory \
	  ax-setup-sample axtdump
	bash scripts/install-services $(INSTALL_ARGS) build/release

# The desktop client alone, against the server of make run (needs a display),
# with the two source-control provider modules it may load.
client:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-client ax_scc_rcs ax_scc_ownlib
	bash scripts/run-client build/release "$(RUN_DIR)" "$$(bash scripts/run-port server "$(RUN_DIR)" $(RUN_PORT))"

# ambrix-ide-host, the IDE stand-in, with the add-in library loaded as
# IDE_HOST (devstudio, vb6 or dotnet) and WORKSPACE opened (a folder, or a
# "*.dsw" or "*.sln" file in it), against the server of make run (needs a
# display). A Linux IDE starts the program as an external tool with its
# project folder: ambrix-ide-host --host dotnet --library FILE FOLDER.
IDE_HOST ?= dotnet
WORKSPACE ?= $(CURDIR)
ide-host:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-ide-host axproaddins
	bash scripts/run-client --program addins/idehost/app/ambrix-ide-host build/release "$(RUN_DIR)" \
	  "$$(bash scripts/run-port server "$(RUN_DIR)" $(RUN_PORT))" \
	  --host $(IDE_HOST) --library "$(CURDIR)/build/release/addins/library/AXProAddIns.so" "$(WORKSPACE)"

# The server admin utility alone, against the server of make run (needs a
# display): log on as the local administrator with an empty user name and the
# password in run/server-admin.password (scripts/run-admin).
admin:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-admin
	bash scripts/run-admin build/release "$(RUN_DIR)" "$$(bash scripts/run-port server "$(RUN_DIR)" $(RUN_PORT))"

# The directory administration program, against the directory server of
# make run (needs a display): its saved connection "Local" points there, and
# "Administrator" logs on with the password in run/directory-admin.password.
dsadmin:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target norvane-dsadmin
	bash scripts/run-dsadmin build/release "$(RUN_DIR)" "$$(bash scripts/run-port directory "$(RUN_DIR)" $(RUN_DS_PORT))"

# The conversion tool in the product server's folder of make run (needs a
# display; stop make run first, as the tool and the servers exclude each
# other); CONVERT_DIR names another server folder and CONVERT_DIRECTORY_DB the
# user directory database. Log on as Administrator with the password in
# run/directory-admin.password (checked in that directory database), or with
# an empty user name and the password in run/server-admin.password (the local
# administrator), or go on without a login.
CONVERT_DIR ?= $(RUN_DIR)/data
CONVERT_DIRECTORY_DB ?= $(RUN_DIR)/directory/DirectoryServDb
convert:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/release --target ambrix-convert
	cd "$(CONVERT_DIR)" && "$(CURDIR)/build/release/convert/app/ambrix-convert" "$(CONVERT_DIRECTORY_DB)"

# The full check that CI runs: layering, sanitizer build, every test, fuzz corpus replay.
test:
	bash .ci/run

# Both servers and the concurrency stress test built with ThreadSanitizer in
# build/tsan (no ASan there), the test run for TSAN_ROUNDS rounds against
# them, or for TSAN_SECONDS seconds when that is given (make tsan
# TSAN_SECONDS=1800); fails on any report of the test or either server (the
# reports stay in build/tsan/tsan-reports), and a timed run also when a kind
# of request got no answer in its last tenth. Suppressions: scripts/tsan.supp.
TSAN_ROUNDS ?= 20
TSAN_SECONDS ?=
tsan:
	bash scripts/install-deps
	bash scripts/configure-build build/tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DAX_TSAN=ON -DAX_TESTS=ON -DAX_BENCH=OFF -DAX_WERROR=ON -DAX_SHARED_LIBS=ON
	cmake --build build/tsan --target ax_concurrency_stress_tests
	bash scripts/run-tsan-stress build/tsan $(if $(TSAN_SECONDS),--seconds $(TSAN_SECONDS),$(TSAN_ROUNDS))

# Optimised build without sanitizers; runs every benchmark in bench/ and
# fails, naming them, when any of them had a failed step.
bench:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF -DAX_BENCH=ON
	cmake --build build/release --target benchmarks
	@failed=""; for b in build/release/bench/bench_*; do echo "== $$b"; "$$b" || failed="$$failed $${b##*/}"; done; \
	if [ -n "$$failed" ]; then echo "make bench: failed:$$failed"; exit 1; fi

build:
	bash scripts/install-deps
	bash scripts/configure-build build/release -DCMAKE_BUILD_TYPE=Release -DAX_TESTS=OFF
	cmake --build build/release

# libFuzzer (clang, warnings as errors) runs every fuzz target for FUZZ_SECONDS each
# (make fuzz FUZZ_SECONDS=900 FUZZ_TARGETS="fuzz_lzw_decode").
fuzz:
	bash scripts/install-deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" \
	  -DAX_FUZZ=ON -DAX_TESTS=OFF -DAX_BENCH=OFF -DAX_WERROR=ON
	cmake --build build/fuzz --target fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/run-fuzzers build/fuzz

# The pictures of the defect windows in docs/screenshots/: both servers and
# the client's windows under Xvfb on a project of a few sample defects
# (scripts/screenshots).
screenshots:
	bash scripts/install-deps
	bash scripts/screenshots build/screenshots docs/screenshots

clean:
	rm -rf build
