#!/usr/bin/env bash
# The installed layout, as `cmake --install BUILD --prefix DIR` makes it.
#
#   install_test.sh files BUILD      installs into a temporary prefix: exactly
#                                    the programs, the manual pages and the
#                                    examples, and they run from there
#   install_test.sh manpages BUILD   the manual pages render without warnings
# Exit 77: skipped (the reason is on standard output).
set -euo pipefail
mode=$1
build=$2

fail() { echo "FAIL: $*"; exit 1; }

if [ "$mode" = manpages ]; then
  for page in "$build"/man/talyx.1 "$build"/man/talyxc.1; do
    [ -f "$page" ] || fail "$page was not made"
    if command -v groff >/dev/null; then
      warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    elif command -v man >/dev/null; then
      warnings=$(MANWIDTH=80 man --warnings -P cat -l "$page" 2>&1 >/dev/null)
    else
      echo "skipped: neither groff nor man is installed to render the manual pages"
      exit 77
    fi
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "the install failed: $(cat "$work/install.log")"

expected="bin/talyx
bin/talyxc
share/man/man1/talyx.1
share/man/man1/talyxc.1
share/talyx/examples/BUDGET.BGT
share/talyx/examples/BUDGET.HLP
share/talyx/examples/BUDGET.OVR
share/talyx/examples/LOAN.HLP
share/talyx/examples/LOAN.LND
share/talyx/examples/LOAN.OVR
share/talyx/examples/budget.toml
share/talyx/examples/loan.toml"
actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ -x "$prefix/bin/talyx" ] && [ -x "$prefix/bin/talyxc" ] || fail "the programs are not executable"
grep -q '^\.TH TALYX 1 .*Talyx [0-9]' "$prefix/share/man/man1/talyx.1" || fail "talyx.1 has no version in its title line"

# The installed engine runs an installed example, and the installed
# compiler binds one with the engine beside it.
cd "$work"
"$prefix/bin/talyx" --headless --dump-cells cells.txt "$prefix/share/talyx/examples/LOAN.OVR" >out.txt 2>&1 ||
  fail "the installed engine did not run LOAN.OVR: $(cat out.txt)"
[ -s cells.txt ] || fail "the installed LOAN.OVR has no cells"
"$prefix/bin/talyxc" --bound "$prefix/share/talyx/examples/loan.toml" -o loan >out.txt 2>&1 ||
  fail "the installed compiler did not bind loan.toml: $(cat out.txt)"
./loan --headless --dump-cells bound.txt >out.txt 2>&1 || fail "the bound program did not run: $(cat out.txt)"
cmp -s cells.txt bound.txt || fail "the bound program's cells differ from the application file's"
