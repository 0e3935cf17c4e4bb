# Front door: `make` builds build/vokcolor, `make test` runs every test,
# `make demo` runs the tool on a generated sample vok.exe, `make dos` builds
# build-dos/VOKCOLOR.EXE for MS-DOS. `make install` puts the tool and its
# manual page under PREFIX (and DESTDIR, for staging); `make package` builds
# the Debian package, `make package-check` (as root) installs it, tries it
# and removes it again. `make screenshot` remakes docs/screenshot.png from a
# run of the built tool. `make fuzz` runs each fuzz target for FUZZ_SECONDS.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
ifeq ($(SANITIZE),1)
  BUILD := build-sanitize
  CMAKE_FLAGS += -DVOKCOLOR_SANITIZE=ON
endif

.PHONY: all configure test demo dos fuzz clean install package package-check screenshot

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tool's first screen clears the terminal: the line waits for Enter, so
# that it can be read first.
demo: all
	@mkdir -p $(BUILD)/demo
	@$(BUILD)/make_sample_target $(BUILD)/demo/vok.exe
	@printf '%s' "Sample target: $(BUILD)/demo/vok.exe, 60000 bytes, the default colours in its block at byte 56329. Press Enter to open it. "
	@read -r _ || true
	@cd $(BUILD)/demo && ../vokcolor

install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: all
	@rm -f $(BUILD)/vokcolor_*.deb
	cmake --build $(BUILD) --target package

package-check: package
	scripts/package-check $(BUILD)

screenshot: all
	scripts/screenshot $(BUILD)

dos:
	src/pc/dos/build.sh build-dos

FUZZ_SECONDS ?= 60
fuzz: all
	@test -x $(BUILD)/fuzz/keys_fuzz || { echo "make fuzz needs a clang++ that links libFuzzer"; exit 1; }
	@for t in keys labels; do \
	  echo "Fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  $(BUILD)/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(BUILD)/fuzz/ $(BUILD)/fuzz/corpus/$$t fuzz/seeds/$$t || exit 1; \
	done

clean:
	rm -rf build build-sanitize build-dos
