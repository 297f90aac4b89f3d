#!/usr/bin/env bash
# Checks the Vim syntax files with Vim itself, headless: the groups at chosen places of the editor
# fixtures, and that no character of the example site or the blog fixture shows as an error
# (cases.vim). Exits 77 (skipped) when vim is missing, except under CI, where that is a failure.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
vimfiles=$(dirname "$here")
fixtures=$(cd "$vimfiles/../vscode/tests/fixtures" && pwd)
root=$(cd "$vimfiles/../.." && pwd)

check_name="vim check"
source "$vimfiles/../../tests/tools/prerequisites.sh"
command -v vim >/dev/null || missing "vim is not installed"

result=$(mktemp "${TMPDIR:-/tmp}/tarnel-vim-check.XXXXXX")
trap 'rm -f "$result"' EXIT
vim -Nu NONE -i NONE -n -es \
  --cmd "set runtimepath^=$vimfiles" \
  -c 'filetype on' -c 'syntax on' \
  -c "let g:result = '$result'" \
  -c "source $here/cases.vim" \
  -c "call RunCases('$fixtures')" \
  -c "call CheckClean(SiteFiles('$root', ['examples/site', 'tests/fixtures/blog']))" \
  -c 'qall!' </dev/null || { echo "vim failed on the cases" >&2; exit 1; }
if [ -s "$result" ]; then
  cat "$result" >&2
  exit 1
fi
echo "vim syntax: all cases as expected"
