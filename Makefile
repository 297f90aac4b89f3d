# Thin convenience layer over CMake. Packagers can use CMake directly (see docs/guide/install.md).
# `site` and `test` first install the Debian packages they need that are missing (tools/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

.PHONY: all site test sanitize bench fuzz clean vsix

all:
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the programs (not the tests) and the bundled example site into examples/site/public
# (cleaned first, because a build never overwrites the files it copies).
site:
	tools/install-deps site
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target programs
	@if [ -d examples/site/public ]; then $(BUILD)/tarnel clean examples/site; fi
	$(BUILD)/tarnel build examples/site

# Builds everything and runs every test.
test:
	tools/install-deps test
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Packs the VS Code extension into $(BUILD)/editors/tarnel-VERSION.vsix (runs npm ci in editors/vscode
# first if its packages are missing).
vsix:
	$(CONFIGURE)
	cmake --build $(BUILD) --target vsix

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, with clang.
sanitize:
	CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
