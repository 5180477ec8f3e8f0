# The README's commands. Everything is built in build/ (and build-asan/ for the sanitizer run).
JOBS ?= $(shell nproc)
BUILD ?= build
DEMO ?= $(BUILD)/demo

.PHONY: all deps build run test test-asan soak bench fuzz demo format format-check lint clean

all: build

deps:
	@bash scripts/deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	$(BUILD)/datakit demo $(DEMO)

run: demo
	cd $(DEMO) && ../rovgame

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROV_SANITIZE=ON -DROV_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j $(JOBS) --output-on-failure

# The demo played for 200,000 frames by a seeded random input script under the
# sanitizers (scripts/soak.py says what must hold); outside CI.
soak: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROV_SANITIZE=ON -DROV_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	python3 scripts/soak.py build-asan $(SOAK_ARGS)

bench: build
	@python3 bench/ratios.py $(BUILD) -- --benchmark_min_time=0.2

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DROV_FUZZ=ON -DROV_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz_*; do n=$$(basename $$f); echo "== $$n"; \
	  mkdir -p build-fuzz/corpus/$$n && FUZZ_WRITE_SEEDS=build-fuzz/corpus/$$n $$f && \
	  $$f -max_total_time=30 build-fuzz/corpus/$$n || exit 1; done

# The style is .clang-format's. format rewrites the files in place; format-check
# changes nothing and fails when a file would change.
CLANG_FORMAT ?= clang-format
FORMAT_FILES = $(shell find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

format:
	@$(CLANG_FORMAT) -i --style=file $(FORMAT_FILES)

format-check:
	@$(CLANG_FORMAT) --dry-run --Werror --style=file $(FORMAT_FILES)

# clang-tidy with .clang-tidy's checks over src/ and tools/, from a clang
# configuration of its own (build-lint: configured only, nothing is compiled).
lint: deps
	cmake -S . -B build-lint -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DROV_BENCH=OFF > /dev/null
	run-clang-tidy -p build-lint -j $(JOBS) -quiet '$(CURDIR)/(src|tools)/' > build-lint/lint.txt 2>&1; \
	  status=$$?; sed 's/\x1b\[[0-9;]*m//g' build-lint/lint.txt | grep -E '(error|warning): ' | sort -u; \
	  if [ $$status -ne 0 ]; then echo "lint: findings above (full output in build-lint/lint.txt)"; exit 1; fi; echo "lint: clean"

clean:
	rm -rf build build-asan build-fuzz build-lint
