#!/usr/bin/env bash
# Runs tools/install-deps against stand-ins for dpkg-query, apt-get, sudo, id, node and npm, on a PATH
# that holds nothing else, and checks what it would have installed, how, and what it printed.
#
#   install_deps_test.sh INSTALL_DEPS_SCRIPT
set -euo pipefail
script=$1

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-install-deps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A copy of the script in a tree of its own, so that it finds the stand-in npm directory.
mkdir -p "$scratch/tree/tools" "$scratch/tree/tests/site_check/node_modules"
install -m 755 "$script" "$scratch/tree/tools/install-deps"
touch "$scratch/tree/tests/site_check/package-lock.json"
# The packages of the editor tooling and the language server's client check are always in place here;
# the cases vary only those of site_check.
for dir in editors/vscode programs/tarnel-lsp/tests/client; do
  mkdir -p "$scratch/tree/$dir/node_modules"
  touch "$scratch/tree/$dir/package-lock.json"
  touch -d '+1 minute' "$scratch/tree/$dir/node_modules/.package-lock.json"
done

bin=$scratch/bin
mkdir "$bin"
for tool in bash env grep dirname cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
stub() { printf '#!%s\n%s\n' "$(command -v bash)" "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
stub dpkg-query.stub 'for p in $STUB_INSTALLED; do [ "$p" = "${!#}" ] && { printf "install ok installed"; exit 0; }; done; exit 1'
stub apt-get 'echo "apt-get $*" >>"$STUB_LOG"'
stub id 'echo "$STUB_UID"'
stub npm 'echo "npm $* in ${PWD##*/}" >>"$STUB_LOG"'

all_packages="cmake ninja-build make g++ pkg-config libicu-dev libgtest-dev libgmock-dev libboost-dev nlohmann-json3-dev
  clang libclang-rt-14-dev libbenchmark-dev chromium dpkg-dev lintian groff-base bash-completion curl python3 vim neovim"
without() { local list=" ${all_packages//$'\n'/ } "; for p in "$@"; do list=${list// $p / }; done; echo $list; }

failures=0
# check NAME EXPECTED_STATUS EXPECTED_LOG EXPECTED_STDERR_PART -- SETTINGS... ARGS...
# SETTINGS are uid=N, sudo=ok|password|none, node=yes|no, npm=current|stale, installed=LIST, debian=yes|no.
check() {
  local name=$1 want_status=$2 want_log=$3 want_err=$4; shift 5
  local uid=0 sudo=none node=yes npm_state=current installed=$all_packages debian=yes args=()
  for setting in "$@"; do
    case $setting in
      uid=*) uid=${setting#uid=} ;; sudo=*) sudo=${setting#sudo=} ;; node=*) node=${setting#node=} ;;
      npm=*) npm_state=${setting#npm=} ;; installed=*) installed=${setting#installed=} ;;
      debian=*) debian=${setting#debian=} ;;
      *) args+=("$setting") ;;
    esac
  done
  rm -f "$bin/sudo" "$bin/node" "$scratch/log"
  if [ "$debian" = yes ]; then ln -sf dpkg-query.stub "$bin/dpkg-query"; else rm -f "$bin/dpkg-query"; fi
  touch "$scratch/log"
  case $sudo in
    ok) stub sudo '[ "$*" = "-n true" ] && exit 0; echo "sudo $*" >>"$STUB_LOG"; shift; exec "$@"' ;;
    password) stub sudo '[ "$*" = "-n true" ] && exit 1; echo "sudo without a password: $*" >>"$STUB_LOG"; exit 1' ;;
  esac
  [ "$node" = yes ] && stub node 'exit 0'
  local lock=$scratch/tree/tests/site_check/node_modules/.package-lock.json
  rm -f "$lock"
  [ "$npm_state" = current ] && touch -d '+1 minute' "$lock"

  local status=0
  env -i PATH="$bin" STUB_LOG="$scratch/log" STUB_UID="$uid" STUB_INSTALLED="$installed" \
      "$scratch/tree/tools/install-deps" "${args[@]}" >"$scratch/out" 2>"$scratch/err" || status=$?
  local log
  log=$(cat "$scratch/log")
  if [[ $status != "$want_status" || $log != "$want_log" || $(cat "$scratch/err") != *"$want_err"* ]]; then
    echo "FAIL: $name: status $status (expected $want_status)"
    echo "  commands run:  ${log//$'\n'/ | }"
    echo "  expected:      ${want_log//$'\n'/ | }"
    echo "  stderr:        $(cat "$scratch/err")"
    failures=$((failures + 1))
  fi
}

install_line='env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq'
check "nothing is missing: nothing runs" 0 "" "" -- uid=0
check "as root the missing packages are installed directly" 0 \
  "apt-get update -qq"$'\n'"apt-get install -y -qq cmake lintian" "" -- uid=0 installed="$(without cmake lintian)"
check "without root, through sudo when it asks for no password" 0 \
  "sudo -n env DEBIAN_FRONTEND=noninteractive apt-get update -qq"$'\n'"apt-get update -qq"$'\n'"sudo -n $install_line libicu-dev"$'\n'"apt-get install -y -qq libicu-dev" \
  "" -- uid=1000 sudo=ok installed="$(without libicu-dev)"
check "without root or sudo it stops and prints the command" 1 "" \
  $'\n'"  apt-get install cmake lintian" -- uid=1000 installed="$(without cmake lintian)"
check "a sudo that wants a password is not used" 1 "" \
  "  apt-get install cmake" -- uid=1000 sudo=password installed="$(without cmake)"
check "the site group ignores the test tools, node and npm" 0 "" "" -- uid=1000 node=no npm=stale \
  installed="$(without lintian chromium)" site
check "the site group installs its own missing packages" 0 \
  "apt-get update -qq"$'\n'"apt-get install -y -qq g++" "" -- uid=0 installed="$(without g++ lintian)" site
check "a missing node installs Debian's nodejs" 0 \
  "apt-get update -qq"$'\n'"apt-get install -y -qq nodejs" "" -- uid=0 node=no
check "a lock file newer than node_modules runs npm ci" 0 "npm ci --no-audit --no-fund in site_check" "" -- npm=stale
check "elsewhere than on Debian it lists the packages and goes on" 0 "" \
  "  cmake ninja-build make g++" -- uid=0 debian=no installed="" site
check "an unknown group is refused" 2 "" "usage: tools/install-deps [site|test]" -- everything

[[ $failures -eq 0 ]] && echo "install-deps: every case installs what it should, the way it should"
exit $((failures > 0))
