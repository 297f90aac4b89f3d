#!/usr/bin/env bash
# Checks the Vim syntax files with Vim itself, headless: the groups at chosen places of the editor
# fixtures, and that no character of the example site or the blog fixture shows as an error
# (cases.vim), in Vim's usual mode and in Vi-compatible mode. Exits 77 (skipped) when vim is missing,
# except under CI, where that is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vimfiles=$(dirname "$here")
fixtures=$(cd "$vimfiles/../vscode/tests/fixtures" && pwd)
root=$(cd "$vimfiles/../.." && pwd)

check_name="vim check"
source "$vimfiles/../../tests/tools/prerequisites.sh"
command -v vim >/dev/null || missing "vim is not installed"

result=$(mktemp "${TMPDIR:-/tmp}/tarnel-vim-check.XXXXXX")
messages=$(mktemp "${TMPDIR:-/tmp}/tarnel-vim-messages.XXXXXX")
trap 'rm -f "$result" "$messages"' EXIT
# Once as a vimrc sets Vim up, and once in Vi-compatible mode ('compatible', as `vim -u FILE` without -N
# starts), where the files must read their line continuations all the same.
for mode in nocompatible compatible; do
  flags=(-u NONE -i NONE -n -es)
  [ "$mode" = compatible ] || flags=(-N "${flags[@]}")
  : >"$result"
  vim "${flags[@]}" \
    --cmd "set runtimepath^=$vimfiles" --cmd "set verbosefile=$messages" \
    -c 'filetype on' -c 'syntax on' \
    -c "let g:result = '$result'" \
    -c "source $here/cases.vim" \
    -c "call RunCases('$fixtures')" \
    -c "call CheckClean(SiteFiles('$root', ['examples/site', 'tests/fixtures/blog']))" \
    -c "if &compatible != ('$mode' ==# 'compatible') | call writefile(['Vim did not start in $mode mode'], g:result, 'a') | endif" \
    -c 'qall!' </dev/null || {
    echo "vim failed on the cases ($mode):" >&2
    grep -E '^(Error detected|line +[0-9]+:|E[0-9]+:)' "$messages" | head -n 12 >&2 || true
    exit 1
  }
  if [ -s "$result" ]; then
    sed "s/^/$mode: /" "$result" >&2
    exit 1
  fi
done
echo "vim syntax: all cases as expected, also in Vi-compatible mode"
