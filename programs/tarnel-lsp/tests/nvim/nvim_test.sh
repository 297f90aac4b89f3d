#!/usr/bin/env bash
# Runs nvim_test.lua in headless Neovim against tarnel-lsp on a scratch copy of the example site. Exits 77
# (skipped) when Neovim 0.7 or later is missing, except under CI, where that is a failure.
#
#   nvim_test.sh TARNEL_LSP EXAMPLE_SITE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check_name="Neovim check"
source "$here/../../../../tests/tools/prerequisites.sh"
command -v nvim >/dev/null || missing "nvim is not installed (apt-get install neovim)"
nvim --headless --clean -c 'lua io.stdout:write(vim.lsp.buf_attach_client and "" or "old")' -c 'qall!' 2>/dev/null | grep -q old &&
  missing "this Neovim has no built-in language client"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-lsp-nvim.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$2" "$scratch/site"
rm -rf "$scratch/site/public"
# Neovim keeps its state (shada, swap, logs) below these; they go with the scratch directory.
export XDG_STATE_HOME="$scratch/state" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
TARNEL_LSP=$1 TARNEL_SITE="$scratch/site" timeout 120 nvim --headless --clean -n -c "luafile $here/nvim_test.lua"
