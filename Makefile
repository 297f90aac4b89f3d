# Thin convenience layer over CMake. Packagers can use CMake directly (see README).
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all site test sanitize bench fuzz clean vsix

all:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Builds the program and the bundled example site into examples/site/public (cleaned first, because a
# build never overwrites the files it copies).
site: all
	@if [ -d examples/site/public ]; then $(BUILD)/tarnel clean examples/site; fi
	$(BUILD)/tarnel build examples/site

# Builds and runs every test.
test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Packs the VS Code extension into $(BUILD)/editors/tarnel-VERSION.vsix (runs npm ci in editors/vscode
# first if its packages are missing).
vsix:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target vsix

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer, with clang.
sanitize:
	CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench build-fuzz
