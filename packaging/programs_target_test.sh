#!/usr/bin/env bash
# The documented short ways to an installation, in a fresh build tree: the target `programs` alone (what
# `make site` and the guide's packager steps build), then `cmake --install`, then `cpack -G DEB`. Both
# must succeed and ship the same files as an installation of the fully built tree BUILD_DIR.
#
#   programs_target_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build=$2
source "$(dirname "$0")/test_lib.sh"

make_scratch
# The fresh tree is configured as `make site` configures one, with the generator and compiler of BUILD_DIR.
cache=$build/CMakeCache.txt
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$cache")
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
fresh=$scratch/build
jobs=$(nproc)
((jobs <= 4)) || jobs=4
{ cmake -S "$source_dir" -B "$fresh" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$compiler" &&
  cmake --build "$fresh" --target programs -j "$jobs"; } >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; exit 1; }

# files DIR: every file and directory below DIR, one path a line.
files() { (cd "$1" && find . -mindepth 1 | sort); }

install_tree "$fresh" "$scratch/programs"
install_tree "$build" "$scratch/full"
if ! difference=$(diff <(files "$scratch/full") <(files "$scratch/programs")); then
    fail "after the target programs the installation differs from the full build's (< full, > programs):"
    echo "$difference"
fi

if command -v cpack >/dev/null && command -v dpkg-deb >/dev/null; then
    build_deb "$fresh"
    packaged=$(dpkg-deb -c "$deb" | awk '{ print $NF }' | sed -n 's|^\./usr/\(.\)|./\1|p' | sed 's|/$||' | sort)
    if ! difference=$(diff <(files "$scratch/programs") <(echo "$packaged")); then
        fail "after the target programs the package differs from the installation (< installed, > packaged):"
        echo "$difference"
    fi
else
    echo "cpack or dpkg-deb is not installed: the package is not built"
fi

[[ $failures -eq 0 ]] && echo "the target programs builds everything cmake --install and cpack ship"
exit $((failures > 0))
