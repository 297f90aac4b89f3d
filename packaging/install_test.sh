#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and looks at what landed there: the programs, the files
# man and bash-completion look for, the copyright file, changelog and guide, the starter site, and the
# editor files: the Vim files as a runtime directory that Vim reads, the VS Code extension with every file
# its manifest names.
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
            share/doc/tarnel/guide/README.md share/doc/tarnel/guide/editors.png \
            share/tarnel/starter/config.vkd share/tarnel/starter/index.epellum \
            share/tarnel/starter/layouts/base.layout share/tarnel/starter/static/css/site.css \
            share/vim/vimfiles/ftdetect/tarnel.vim share/vim/vimfiles/syntax/vkd.vim \
            share/vim/vimfiles/syntax/epellum.vim share/vim/vimfiles/syntax/pellum.vim \
            share/vim/vimfiles/syntax/tarnellayout.vim share/tarnel/vscode/package.json; do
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

# The extension's folder holds every file its manifest points to, and nothing of development.
vscode=$prefix/share/tarnel/vscode
if [[ -f $vscode/package.json ]] && command -v python3 >/dev/null; then
    absent=$(python3 -c '
import json, os, sys
folder = sys.argv[1]
manifest = json.load(open(os.path.join(folder, "package.json")))
contributes = manifest["contributes"]
named = [manifest["main"]]
for kind, key in (("languages", "configuration"), ("grammars", "path"), ("snippets", "path")):
    named += [entry[key] for entry in contributes.get(kind, []) if key in entry]
print(" ".join(name for name in named if not os.path.isfile(os.path.join(folder, name))))
' "$vscode")
    [[ -z $absent ]] || fail "the VS Code extension lacks files its manifest names: $absent"
else
    echo "no python3 or no manifest: the extension's manifest is not read"
fi
[[ ! -e $vscode/node_modules && ! -e $vscode/tests ]] || fail "the VS Code extension holds node_modules or tests"

# Vim, with the installed directory on its runtime path, gives a layout its file type and syntax.
if command -v vim >/dev/null; then
    printf '{ page.content }\n' >"$scratch/page.layout"
    vim -Nu NONE -i NONE -n -es --cmd "set runtimepath^=$prefix/share/vim/vimfiles" -c 'filetype on' \
        -c 'syntax on' -c "edit $scratch/page.layout" \
        -c "call writefile([&filetype . ' ' . get(b:, 'current_syntax', 'none')], '$scratch/vim.out')" \
        -c 'qall!' </dev/null || fail "vim fails on the installed Vim files"
    seen=$(cat "$scratch/vim.out" 2>/dev/null || true)
    [[ $seen == "tarnellayout tarnellayout" ]] ||
        fail "vim with the installed files gives a layout the file type and syntax '$seen'"
else
    echo "vim is not installed: the installed Vim files are not tried"
fi

[[ $failures -eq 0 ]] &&
    echo "installed into a temporary prefix: programs, man pages, completions, copyright, changelog, guide," \
         "starter, editor files"
exit $((failures > 0))
