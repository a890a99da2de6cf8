# The two commands of the README: `make run` and `make check`. Everything else is a step of those.
.PHONY: run demo check deps build layers test asan bench screenshots format clean release install \
	uninstall deb package-test

CTEST_FLAGS ?= --output-on-failure

run: build
	./build/bin/pelorin

# A throw-away Chromium profile with the extension and a few local pages, and pelorin against it.
demo: build
	bash scripts/demo.sh build

check: layers build test asan release package-test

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

# The programs as users get them: Release, no tests, laid out for /usr (see CMakePresets.json).
release: deps
	cmake --preset release
	cmake --build --preset release

# Into ~/.local by default, no root needed; PREFIX=DIR for another place. The list of what was
# installed stays beside it, so `make uninstall` removes exactly that, even after `make clean`.
# Then the installed pelorin-ctl registers the bridge with each browser found and names the
# packed extension in each Chromium-family browser's "External Extensions" folder.
PREFIX ?= $(HOME)/.local

INSTALLED_FILES = $(PREFIX)/share/pelorin/installed-files

install: release
	cmake --install build-release --prefix "$(PREFIX)" --component pelorin
	@# Kept with what an earlier `make install` listed, in case that put files this one did not.
	{ cat build-release/install_manifest_pelorin.txt; cat "$(INSTALLED_FILES)" 2>/dev/null || true; } \
		| sort -u > build-release/installed-files
	install -D -m 644 build-release/installed-files "$(INSTALLED_FILES)"
	@echo
	@echo "Installed into $(PREFIX). Connecting the browsers found for this user:"
	@# Outside PREFIX, so not in the list: `make uninstall` has pelorin-ctl withdraw them, each
	@# only when it is this copy's.
	"$(PREFIX)/bin/pelorin-ctl" bridge install || \
		echo "Could not connect every browser; see above, then: $(PREFIX)/bin/pelorin-ctl bridge install"

uninstall:
	bash scripts/uninstall "$(PREFIX)"

# The Debian package, build-release/pelorin_<version>_<arch>.deb.
deb: release
	cd build-release && cpack

# Checks the package: lintian, its programs run from an unpacked copy, `make install` and
# `make uninstall`; as root, also installed into a throw-away root with real browsers.
package-test: deb
	bash tests/package/package-test build-release

bench: build
	bash bench/run-all

# The panel, the settings window and the tray menu rendered offscreen in light and dark palettes,
# for the README.
screenshots: build
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/panel_screenshots docs/screenshots
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/settings_screenshots docs/screenshots
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/tray_menu_screenshots docs/screenshots
	QT_QPA_PLATFORM=offscreen ./build/tests/screenshots/settings_screenshots docs/screenshots

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-release
