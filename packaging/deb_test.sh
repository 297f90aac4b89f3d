#!/usr/bin/env bash
# Builds the Debian package from the build tree into a temporary directory and looks inside it: the
# control fields, the files below /usr, and the packaged binary itself.
#
#   deb_test.sh BUILD_DIR EXPECTED_VERSION_TEXT
set -euo pipefail
build=$1
expected_version=$2
source "$(dirname "$0")/test_lib.sh"

require cpack dpkg-deb
make_scratch
build_deb "$build"

[[ $(dpkg-deb -f "$deb" Package) == tarnel ]] || fail "the package is not named tarnel"
[[ $(dpkg-deb -f "$deb" Version) == "${expected_version#Tarnel v.}" ]] || fail "wrong version $(dpkg-deb -f "$deb" Version)"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no maintainer"
[[ -n $(dpkg-deb -f "$deb" Description) ]] || fail "no description"
# Debian shows the description on 80 columns (lintian, where installed, checks the rest of its rules).
long_lines=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
[[ -z $long_lines ]] || fail "description lines over 80 columns: $long_lines"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libicu72* ]] || fail "Depends does not name libicu72: '$depends'"

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/tarnel ./usr/share/man/man1/tarnel.1.gz ./usr/share/bash-completion/completions/tarnel \
            ./usr/bin/tarnel-serve ./usr/share/man/man1/tarnel-serve.1.gz \
            ./usr/bin/tarnel-lsp ./usr/share/man/man1/tarnel-lsp.1.gz \
            ./usr/share/bash-completion/completions/tarnel-serve \
            ./usr/share/doc/tarnel/copyright ./usr/share/doc/tarnel/changelog.gz ./usr/share/doc/tarnel/guide/README.md \
            ./usr/share/tarnel/starter/config.vkd ./usr/share/tarnel/vscode/package.json \
            ./usr/share/vim/vimfiles/ftdetect/tarnel.vim ./usr/share/vim/vimfiles/syntax/tarnellayout.vim; do
    grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
# Debian's Vim reads /usr/share/vim/vimfiles without any set-up, also when started without a vimrc.
if command -v vim >/dev/null; then
    runtime=$(vim -Nu NONE -i NONE -n -es -c 'call writefile([&runtimepath], "/dev/stdout")' -c 'qall!' </dev/null)
    [[ ,$runtime, == *,/usr/share/vim/vimfiles,* ]] ||
        fail "Vim's runtime path does not hold /usr/share/vim/vimfiles: $runtime"
fi
if grep -v '^\./usr' <<<"$contents" | grep -qv '^\./$'; then
    fail "the package installs outside /usr: $(grep -v '^\./usr' <<<"$contents" | grep -v '^\./$' | head -3)"
fi

dpkg-deb -x "$deb" "$scratch/root"
version=$("$scratch/root/usr/bin/tarnel" version)
[[ $version == "$expected_version" ]] || fail "the packaged tarnel prints '$version'"
serve_version=$("$scratch/root/usr/bin/tarnel-serve" --version)
[[ $serve_version == "tarnel-serve v.${expected_version#Tarnel v.}" ]] ||
    fail "the packaged tarnel-serve prints '$serve_version'"
lsp_version=$("$scratch/root/usr/bin/tarnel-lsp" --version)
[[ $lsp_version == "tarnel-lsp v.${expected_version#Tarnel v.}" ]] ||
    fail "the packaged tarnel-lsp prints '$lsp_version'"

[[ $failures -eq 0 ]] && echo "$(basename "$deb"): Depends: $depends"
exit $((failures > 0))
