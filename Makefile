# A thin front for the CMake presets. `make help` lists the commands.

JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 300

build_preset = cmake --preset $(1) --log-level=WARNING && cmake --build --preset $(1) -j $(JOBS)
test_preset = $(call build_preset,$(1)) && ctest --preset $(1) -j $(JOBS)

.PHONY: build run test sanitize thread lint format bench fuzz soak install packages clean help

build: packages ## build everything into build/
	$(call build_preset,default)

run: build ## set up a sample machine the first time, start it and open the desktop
	tools/run-desktop

test: packages ## build and run every test
	$(call test_preset,default)

sanitize: packages ## the tests under the address and undefined-behaviour sanitizers
	$(call test_preset,sanitize)

thread: packages ## the tests under the thread sanitizer
	$(call test_preset,thread)

lint: packages ## check the format, the rings and clang-tidy (SINCE=rev: only what changed)
	cmake --preset default --log-level=WARNING
	tools/lint $(SINCE)

format: packages ## format every source file
	tools/sources | xargs clang-format -i

bench: build ## print each measured ratio beside its target (PAIRS=names: only those)
	build/bin/lumaris-bench $(PAIRS)

fuzz: packages ## run every fuzz target for FUZZ_SECONDS
	$(call build_preset,fuzz)
	tools/fuzz $(FUZZ_SECONDS) $(JOBS)

soak: build ## import, edit and route for SOAK_SECONDS while servers and clients are killed at random
	SOAK_SECONDS=$(SOAK_SECONDS) build/tests/soak_test

install: build ## install below PREFIX
	cmake --install build --prefix $(PREFIX)

packages: ## install the Debian packages that are missing
	@tools/install-packages

clean: ## remove build/
	rm -rf build

help:
	@sed -n 's/^\([a-z]*\):.*## /\1\t/p' Makefile | expand -t 12
