# Helpers of the packaging checks, sourced by each of them.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Skips the check (exit 77) unless every named command is installed.
require() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
    done
}

# Makes the scratch directory $scratch, removed when the check ends.
make_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-packaging.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# install_tree BUILD_DIR PREFIX: installs the build tree below PREFIX; shows the log only on failure.
install_tree() {
    cmake --install "$1" --prefix "$2" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
}

# build_deb BUILD_DIR: builds the Debian package into $scratch and sets $deb to its path.
build_deb() {
    (cd "$1" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
    deb=$(ls "$scratch"/*.deb)
}
