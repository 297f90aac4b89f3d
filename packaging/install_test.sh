#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and looks at what landed there: the programs, the files
# man and bash-completion look for, the copyright file and changelog, and the starter site.
#
#   install_test.sh BUILD_DIR EXPECTED_VERSION_TEXT
set -euo pipefail
build=$1
expected_version=$2
source "$(dirname "$0")/test_lib.sh"

make_scratch
prefix=$scratch/prefix
install_tree "$build" "$prefix"

for file in bin/tarnel share/man/man1/tarnel.1.gz share/bash-completion/completions/tarnel \
            bin/tarnel-serve share/man/man1/tarnel-serve.1.gz share/bash-completion/completions/tarnel-serve \
            bin/tarnel-lsp share/man/man1/tarnel-lsp.1.gz \
            share/doc/tarnel/copyright share/doc/tarnel/changelog.gz \
            share/tarnel/starter/config.vkd share/tarnel/starter/index.epellum \
            share/tarnel/starter/layouts/base.layout share/tarnel/starter/static/css/site.css; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done
for program in tarnel tarnel-serve tarnel-lsp; do
    [[ -x $prefix/bin/$program ]] || fail "bin/$program is not executable"
done
[[ ! -e $prefix/share/tarnel/starter/public ]] || fail "the starter holds the output of a build (public/)"

version=$("$prefix/bin/tarnel" version)
[[ $version == "$expected_version" ]] || fail "version prints '$version', expected '$expected_version'"
serve_version=$("$prefix/bin/tarnel-serve" --version)
[[ $serve_version == "tarnel-serve v.${expected_version#Tarnel v.}" ]] ||
    fail "tarnel-serve --version prints '$serve_version', expected the version of tarnel"
lsp_version=$("$prefix/bin/tarnel-lsp" --version)
[[ $lsp_version == "tarnel-lsp v.${expected_version#Tarnel v.}" ]] ||
    fail "tarnel-lsp --version prints '$lsp_version', expected the version of tarnel"
# The changelog's latest entry is the version the program reports.
latest=$(gzip -dc "$prefix/share/doc/tarnel/changelog.gz" | head -n 1)
[[ $latest == "tarnel (${expected_version#Tarnel v.}) "* ]] || fail "the changelog's latest entry is '$latest'"

[[ $failures -eq 0 ]] && echo "installed into a temporary prefix: programs, man pages, completions, copyright, changelog, starter"
exit $((failures > 0))
