# The two everyday commands: `make demo` and `make test`.
SHELL      := /bin/bash
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_REL  ?= build-release
BUILD_BENCH?= build-bench
BUILD_FUZZ ?= build-fuzz
FUZZ_SECONDS ?= 30
# A fixed seed and a cap on the runs make the fuzzing repeatable: a shorter run (a slower
# machine) explores a prefix of the same inputs. FUZZ_RUNS=-1: no cap.
FUZZ_SEED  ?= 1
FUZZ_RUNS  ?= -1
JOBS       ?= 2
# The sanitizer pass leaves out the checks of the results file and the report page in the
# browser: they read the same runs as the e2e cases, which it does run, and the normal
# pass checks their text.
CTEST_ARGS ?= -E "^tools[.](results|report)[.]"
# make install: under PREFIX, staged under DESTDIR when given.
PREFIX     ?= /usr/local
DESTDIR    ?=
CMAKE_GEN  := -G Ninja
# Extra CMake settings, e.g. CMAKE_ARGS=-DZENT_WERROR=ON (as CI runs).
CMAKE_ARGS ?=
# The compiler cache (when installed) keys on paths relative to this folder, so that
# every clone of the project shares it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: all demo test test-asan bench fuzz deps clean install format format-check

# The settings the build folder was configured with. When they differ from this call's
# (CI's CMAKE_ARGS=-DZENT_WERROR=ON in a tree first configured without it), the folder is
# configured afresh, so that no setting of an earlier call lingers in its cache.
CONFIG_STAMP := $(BUILD)/.zent-config
CONFIG_WANT  := $(strip -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS))
ifneq ($(shell cat $(CONFIG_STAMP) 2>/dev/null)$(wildcard $(BUILD)/build.ninja),$(CONFIG_WANT)$(BUILD)/build.ninja)
.PHONY: $(CONFIG_STAMP)
endif

all: $(CONFIG_STAMP)
	cmake --build $(BUILD) -j $(JOBS)

install: $(CONFIG_STAMP)
	cmake --build $(BUILD) -j $(JOBS) --target zent \
	  $$(grep -q '^ZENT_PYTHON_INSTALL_DIR' $(BUILD)/CMakeCache.txt && echo zent_python)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

deps:
	@bash tools/install-deps.sh

$(CONFIG_STAMP):
	cmake --fresh -S . -B $(BUILD) $(CMAKE_GEN) $(CONFIG_WANT)
	@echo '$(CONFIG_WANT)' > $@

test: deps $(CONFIG_STAMP)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DZENT_SANITIZE=ON -DZENT_E2E_THREADS=2 $(CMAKE_ARGS)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

demo: deps
	cmake -S . -B $(BUILD_REL) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD_REL) -j $(JOBS) --target zent
	cd examples/selfrot && ../../$(BUILD_REL)/zent < input.cmd
	@echo "== The report is in examples/selfrot/zent.prt"

bench: deps
	cmake -S . -B $(BUILD_BENCH) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DZENT_BENCH=ON
	cmake --build $(BUILD_BENCH) -j $(JOBS)
	@# Run in the build folder: some jobs write their plot files where they run.
	@cd $(BUILD_BENCH) && for b in ./bench_*; do [ -x "$$b" ] && "$$b" || true; done
	@# The Python module against the program, when the module was built.
	@if [ -d $(BUILD_BENCH)/python/zent ]; then \
	  PYTHONPATH=$(abspath $(BUILD_BENCH))/python /usr/bin/python3 bench/bench_python.py $(BUILD_BENCH)/zent; fi

# Each fuzz target for FUZZ_SECONDS under AddressSanitizer and UndefinedBehaviorSanitizer,
# from its seed corpus (new inputs go to a scratch copy, never into the repository). Built
# with clang, whose warnings differ from the ones the code is kept clean of, so CMAKE_ARGS
# (warnings as errors) does not apply here.
FUZZ_TARGETS ?= $(shell sed -n 's/^ZENT_FUZZ(\(.*\))$$/\1/p' tests/fuzz/targets.def)
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DZENT_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  rm -rf $(BUILD_FUZZ)/corpus-$$t && mkdir -p $(BUILD_FUZZ)/corpus-$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=halt_on_error=1 \
	  $(BUILD_FUZZ)/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -seed=$(FUZZ_SEED) -runs=$(FUZZ_RUNS) \
	    -timeout=20 -rss_limit_mb=2048 \
	    -max_len=8192 -print_final_stats=1 -artifact_prefix=$(BUILD_FUZZ)/crash-$$t- \
	    $(BUILD_FUZZ)/corpus-$$t tests/fuzz/corpus/$$t 2>&1 | grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done" ; \
	  test $${PIPESTATUS[0]} -eq 0; \
	done

# The C++ sources as .clang-format lays them out: format-check fails on the first file that
# differs (CI runs it), format rewrites them.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'python/*.cpp' 'bench/*.cpp' 'bench/*.h' 'tests/*.cpp' 'tests/*.h')
format-check: deps
	clang-format --dry-run -Werror $(FORMAT_FILES)

format:
	clang-format -i $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_REL) $(BUILD_BENCH) $(BUILD_FUZZ)
