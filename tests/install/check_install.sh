#!/usr/bin/env bash
# The install tree as a user gets it: cmake --install into a temporary prefix,
# every program answering --help and --version from there, every manual page
# formatted by man without a warning and holding the sections a user looks
# for; and the Debian package made by cpack holding the same files and
# depending on the libraries the programs use.
set -u
build=${1:?usage: check_install.sh BUILD_DIR}
programs=(dbg68at dbg68n98 dis68 kestrel-sim)
sections=(NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bad=0
fail() { echo "FAIL: $*"; bad=1; }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
for p in "${programs[@]}"; do
  exe=$work/prefix/bin/$p
  [ -x "$exe" ] || { fail "$exe not installed"; continue; }
  version=$("$exe" --version 2>"$work/err"); status=$?
  [ $status -eq 0 ] && [ ! -s "$work/err" ] && [[ $version == "$p (dbg68) "* ]] || fail "$p --version: status $status, '$version'"
  help=$("$exe" --help 2>"$work/err"); status=$?
  [ $status -eq 0 ] && [ ! -s "$work/err" ] && [[ $help == usage:* ]] || fail "$p --help: status $status"
  "$exe" --no-such-option >/dev/null 2>"$work/err"; status=$?
  [ $status -eq 2 ] && grep -q -- --no-such-option "$work/err" || fail "$p --no-such-option: status $status"

  page=$work/prefix/share/man/man1/$p.1.gz
  [ -f "$page" ] || { fail "$page not installed"; continue; }
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$work/warnings")
  [ $? -eq 0 ] || fail "man -l $page"
  [ ! -s "$work/warnings" ] || fail "man -l $page warns: $(cat "$work/warnings")"
  for s in "${sections[@]}"; do
    grep -q "^$s\$" <<<"$text" || fail "$p(1) has no $s section"
  done
  grep -q "^       $p" <<<"$text" || fail "$p(1) does not name $p"
done
# What the README's "Using it" tells, the debuggers' pages tell too.
for p in dbg68at dbg68n98; do
  text=$(MANWIDTH=200 man -l "$work/prefix/share/man/man1/$p.1.gz" 2>/dev/null)
  for word in F1 F2 F3 F4 End "Page Up" "Page Down" Up Down Left Right Space '\*' q Esc 80 DBG68_BOARD_BPS; do
    grep -q -- "$word" <<<"$text" || fail "$p(1) does not mention $word"
  done
done
grep -q DBG68_COM2 <(MANWIDTH=200 man -l "$work/prefix/share/man/man1/dbg68at.1.gz") || fail "dbg68at(1) lacks DBG68_COM2"
grep -q DBG68_RS232C <(MANWIDTH=200 man -l "$work/prefix/share/man/man1/dbg68n98.1.gz") || fail "dbg68n98(1) lacks DBG68_RS232C"
[ "$("$work/prefix/bin/dis68" -a 1000 -x 4E75)" = "     1000: 4E75                RTS" ] || fail "installed dis68 disassembles"

# The Debian package.
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/package/*.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
  depends=$(dpkg-deb -f "$deb" Depends)
  for library in libncursesw6 libunicorn2 libelf1; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
  done
  contents=$(dpkg-deb -c "$deb")
  for p in "${programs[@]}"; do
    grep -q "/usr/bin/$p\$" <<<"$contents" || fail "the package lacks /usr/bin/$p"
    grep -q "/usr/share/man/man1/$p.1.gz\$" <<<"$contents" || fail "the package lacks $p.1.gz"
  done
else
  fail "cpack made no .deb"
fi
[ $bad -eq 0 ] && echo "installed and packaged: ${programs[*]} with their manual pages"
exit $bad
