#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and uses the installed program as a user would:
# the files land where man and bash-completion look for them, and the binary builds the example site.
#
#   install_test.sh BUILD_DIR EXAMPLE_SITE_DIR EXPECTED_VERSION_TEXT
set -euo pipefail
build=$1
example=$2
expected_version=$3

prefix=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; exit 1; }
rm -f "$prefix.log"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in bin/tarnel share/bash-completion/completions/tarnel; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done
[[ -f $prefix/share/man/man1/tarnel.1.gz || -f $prefix/share/man/man1/tarnel.1 ]] || fail "the man page is not installed"
[[ -x $prefix/bin/tarnel ]] || fail "bin/tarnel is not executable"

version=$("$prefix/bin/tarnel" version)
[[ $version == "$expected_version" ]] || fail "version prints '$version', expected '$expected_version'"

mkdir "$prefix/work"
cp -R "$example" "$prefix/work/site"
rm -rf "$prefix/work/site/public"
built=$(cd "$prefix/work" && "$prefix/bin/tarnel" build site 2>&1) || fail "build failed: $built"
[[ $built == 'Project at path "site" built.' ]] || fail "build printed '$built'"
for file in index.html posts/hello-world/index.html static/css/site.css robots.txt; do
    [[ -f $prefix/work/site/public/$file ]] || fail "the built site lacks $file"
done

[[ $failures -eq 0 ]] && echo "installed into a temporary prefix; the installed tarnel built the example site"
exit $((failures > 0))
