# Front door. `make` builds build/vokcolor, `make demo` runs it on a generated
# sample vok.exe, `make install` puts the tool (stripped) and its manual page
# under PREFIX (and DESTDIR, for staging), `make uninstall` removes them
# again; `make package` builds the Debian
# package, `make package-check` (as root) installs it, tries it and removes
# it again. These build the tool alone, quietly, with warnings that stop
# nothing.
#
# The developers' targets build in a tree of their own (build-test), with
# warnings as errors: `make test` builds and runs every test, `make bench`
# and `make bench-callgrind` measure the tool (bench/README.md), `make
# bench-web` the web page (bench/web), `make fuzz`
# runs each fuzz target for FUZZ_SECONDS, `make screenshot` remakes
# docs/screenshot.png from a run of the built tool. SANITIZE=1 does the same
# in build-sanitize, under AddressSanitizer and UndefinedBehaviorSanitizer.
# `make static` builds build-static/vokcolor, linked static (static-pie where
# it can be); `make dos` builds build-dos/VOKCOLOR.EXE for MS-DOS, `make
# windows` build-windows-x64/vokcolor.exe for the Windows console (with
# MinGW-w64), `make web` build-web/index.html, the tool as a web page (with
# emscripten). CMAKE_FLAGS=-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/NAME.cmake
# builds any of the tool's targets for another machine: linux-arm64,
# linux-armhf, linux-i386, linux-riscv64, linux-s390x, windows-x64,
# windows-x86.
BUILD ?= build
TEST_BUILD ?= build-test
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
TOOL_FLAGS := -DVOKCOLOR_TESTS=OFF -DVOKCOLOR_WERROR=OFF -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF
TEST_FLAGS := -DVOKCOLOR_TESTS=ON -DVOKCOLOR_WERROR=ON
ifeq ($(SANITIZE),1)
  TEST_BUILD := build-sanitize
  TEST_FLAGS += -DVOKCOLOR_SANITIZE=ON
else
  TEST_FLAGS += -DVOKCOLOR_SANITIZE=OFF
endif
# No "Entering directory" from the makes that CMake runs.
MAKEFLAGS += --no-print-directory

.PHONY: all configure configure-test test demo static dos windows web bench-web release release-check fuzz clean install uninstall package package-check screenshot bench bench-callgrind

# What a step run as root (`sudo make install`, `sudo make package-check`)
# made in the build tree goes back to the tree's owner, whose own steps
# there would fail on it otherwise. The owner is the build tree's, or where
# there is none yet, the source tree's.
OWNER := $(shell stat -c %u:%g $(BUILD) 2>/dev/null || stat -c %u:%g .)
give_back = if test "$$(id -u)" = 0 && test -d $(BUILD); then \
	  case "$(OWNER)" in 0:*|'') ;; *) find $(BUILD) -user 0 -exec chown -h $(OWNER) {} + ;; esac; fi

all: configure
	@cmake --build $(BUILD) -j $(JOBS); status=$$?; $(give_back); exit $$status

# Configures tree $(1) with flags $(2) where it is new or was configured with
# other flags, $(3) being where the report goes; runs $(4), if given, where
# it was configured already. A tree configured with other flags is
# configured afresh: CMake keeps the compiler and toolchain file a tree was
# first configured with, whatever it is told later.
define configure_tree
	@flags='$(2)'; if ! test -f $(1)/CMakeCache.txt || test "$$(cat $(1)/make-flags 2>/dev/null)" != "$$flags"; then \
	  rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles $(1)/make-flags; \
	  cmake -S . -B $(1) $$flags $(3) && echo "$$flags" >$(1)/make-flags; $(if $(4),else $(4);) fi
endef

# The tool's build shows only what goes wrong: no progress lines, no report
# of the configuration.
configure:
	$(call configure_tree,$(BUILD),$(TOOL_FLAGS) $(CMAKE_FLAGS),>/dev/null)

# What the last configure did not find (look-again.txt) is looked for again
# on each run, until found; of that configure only its warnings show.
configure-test:
	$(call configure_tree,$(TEST_BUILD),$(TEST_FLAGS) $(CMAKE_FLAGS),,if test -s $(TEST_BUILD)/look-again.txt; then cmake $(TEST_BUILD) >/dev/null; fi)

# The line of what is missing is one to paste; root has no sudo to drop to.
test: configure-test
	@if test -s $(TEST_BUILD)/needs.txt; then \
	  if test "$$(id -u)" = 0; then sed 's/sudo //g' $(TEST_BUILD)/needs.txt; else cat $(TEST_BUILD)/needs.txt; fi; echo; exit 1; fi
	cmake --build $(TEST_BUILD) -j $(JOBS)
	@ctest --test-dir $(TEST_BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  scripts/skipped $(TEST_BUILD); exit $$status

# The tool's first screen moves the terminal's lines up into its scrollback:
# the line waits for Enter, so that it can be read where it was printed.
demo: all
	@mkdir -p $(BUILD)/demo
	@$(BUILD)/make_sample_target $(BUILD)/demo/vok.exe
	@printf '%s' "Sample $(BUILD)/demo/vok.exe, default colours. Press Enter to open it. "
	@read -r _ || true
	@cd $(BUILD)/demo && ../vokcolor

bench: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS) --target vok_bench
	$(TEST_BUILD)/bench/vok_bench

bench-callgrind: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS) --target vok_bench
	$(TEST_BUILD)/bench/vok_bench --callgrind

install: all
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip; status=$$?; $(give_back); exit $$status

uninstall: all
	@DESTDIR="$(DESTDIR)" scripts/uninstall $(BUILD) "$(PREFIX)"; status=$$?; $(give_back); exit $$status

package: all
	@rm -f $(BUILD)/vokcolor_*.deb
	@cmake --build $(BUILD) --target package; status=$$?; $(give_back); exit $$status

package-check: package
	scripts/package-check $(BUILD)

screenshot: configure-test
	@command -v tmux >/dev/null || { echo "make screenshot needs tmux: install tmux (Debian, Ubuntu)"; exit 1; }
	cmake --build $(TEST_BUILD) -j $(JOBS) --target vok_screenshot
	scripts/screenshot $(TEST_BUILD)

# One file that runs on any Linux: the tool linked static (static-pie where
# the compiler and C library can).
static:
	$(call configure_tree,build-static,$(TOOL_FLAGS) -DVOKCOLOR_STATIC=ON $(CMAKE_FLAGS),>/dev/null)
	@cmake --build build-static -j $(JOBS) --target vokcolor
	@echo "build-static/vokcolor"

dos:
	src/pc/dos/build.sh build-dos

# The Windows console program, 64-bit; with WINDOWS=x86 the 32-bit one.
WINDOWS ?= x64
windows:
	@$(MAKE) BUILD=build-windows-$(WINDOWS) CMAKE_FLAGS='-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/windows-$(WINDOWS).cmake $(CMAKE_FLAGS)'
	@echo "build-windows-$(WINDOWS)/vokcolor.exe"

web:
	@src/pc/web/build.sh build-web

# The page's size and times, in headless Chromium (node and chromium).
bench-web: all web
	@$(BUILD)/make_sample_target build-web/obj/vok.exe
	node bench/web/bench.mjs --chromium "$$(command -v chromium || echo chromium)" --page build-web/index.html \
	  --target build-web/obj/vok.exe

# dist/: the files a user downloads, for every machine, and SHA256SUMS.
release:
	@JOBS=$(JOBS) scripts/release build-release

# dist/ as a user takes it: the sums, the packages, each Linux program run
# by the end-to-end suite's editing cases (under qemu-user where foreign).
release-check: configure-test
	cmake --build $(TEST_BUILD) -j $(JOBS) --target vok_e2e_tests make_sample_target
	scripts/release-check $(TEST_BUILD)

FUZZ_SECONDS ?= 60
fuzz: configure-test
	@if test -s $(TEST_BUILD)/fuzz-needs.txt; then cat $(TEST_BUILD)/fuzz-needs.txt; echo; exit 1; fi
	cmake --build $(TEST_BUILD) -j $(JOBS) --target vok_fuzz
	@for t in $$(cat $(TEST_BUILD)/fuzz-targets.txt); do \
	  echo "Fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(TEST_BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(TEST_BUILD)/fuzz/ $(TEST_BUILD)/fuzz/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

clean:
	rm -rf build build-test build-sanitize build-static build-dos build-clang build-windows-x64 build-windows-x86 build-web build-release dist
