# The two commands of the README: `make run` and `make check`. Everything else is a step of those.
.PHONY: run check deps build layers test asan bench screenshots format clean

CTEST_FLAGS ?= --output-on-failure

run: build
	./build/bin/pelorin

check: layers build test asan

deps:
	bash scripts/install-deps

build: deps
	cmake --preset default
	cmake --build --preset default

# An include or link against the direction of the layers fails here, before anything builds.
layers:
	python3 scripts/check-layers

test:
	ctest --test-dir build $(CTEST_FLAGS)

# The unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake --preset asan
	cmake --build --preset asan --target pelorin_unit_tests
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-asan -L unit $(CTEST_FLAGS)

bench: build
	bash bench/run-all

# The panel and the settings window rendered offscreen in light and dark palettes, for the README.
screenshots: build
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/panel_screenshots docs/screenshots
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/settings_screenshots docs/screenshots

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan
