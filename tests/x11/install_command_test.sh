#!/usr/bin/env bash
# kivo-comets-install against a table of ~/.xscreensaver files: each start, the
# file after adding (byte for byte), adding again changes nothing, and --remove
# gives back the start (or the stated file). A small system list stands in for
# /etc/X11/app-defaults/XScreenSaver.
# Usage: install_command_test.sh COMMAND
set -uo pipefail
cmd=$(readlink -f "$1")
work=$(mktemp -d /tmp/kivo-install-cmd.XXXXXX) && [ -d "$work" ] || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
T=$'\t'
ours='  "Kivo Comets"  kivo-comets --root \n'

printf '%s\n' '! comment' "*timeout:${T}0:10:00" "*programs:${T}${T}\\" \
  "${T}${T}maze --root ${T}\\n\\" "- GL: ${T}superquadrics --root \\n\\" \
  "${T}${T}qix --root \\n" "*dateFormat:${T}%H:%M" >"$work/app-defaults"
export KIVO_XSCREENSAVER_APP_DEFAULTS=$work/app-defaults
system_list_alone="programs:${T}${T}\\
${T}${T}maze --root ${T}\\n\\
- GL: ${T}superquadrics --root \\n\\
${T}${T}qix --root \\n"
system_list="$system_list_alone\\
$ours"
created_header="# XScreenSaver preferences: the system list of programs, with
# Kivo Comets added at its end by kivo-comets-install.
"

# check NAME START AFTER_ADD [AFTER_REMOVE]: START "-" means no file; AFTER_REMOVE
# defaults to START.
check() {
  local name=$1 start=$2 added=$3 removed=${4-$2} f="$work/home/.xscreensaver" got
  rm -rf "${work:?}/home" && mkdir "$work/home" || exit 1
  [ "$start" = - ] || printf '%s' "$start" >"$f"
  HOME=$work/home "$cmd" >"$work/out" 2>&1 || { fail "$name: add failed: $(cat "$work/out")"; return; }
  got=$(
    cat "$f"
    echo .
  )
  [ "$got" = "$added." ] || {
    fail "$name: after adding"
    diff <(printf '%s' "$added") "$f"
  }
  cp "$f" "$work/once"
  HOME=$work/home "$cmd" >/dev/null 2>&1 || fail "$name: adding again failed"
  cmp -s "$f" "$work/once" || fail "$name: adding twice differs from adding once"
  HOME=$work/home "$cmd" --remove >"$work/out" 2>&1 || {
    fail "$name: --remove failed: $(cat "$work/out")"
    return
  }
  got=$(
    cat "$f"
    echo .
  )
  [ "$got" = "$removed." ] || {
    fail "$name: after --remove"
    diff <(printf '%s' "$removed") "$f"
  }
  HOME=$work/home "$cmd" --remove >/dev/null 2>&1 || fail "$name: removing again failed"
  got=$(
    cat "$f"
    echo .
  )
  [ "$got" = "$removed." ] || fail "$name: removing twice differs from removing once"
  echo "ok: $name"
}

check "no file" - "$created_header
$system_list
" "$created_header
$system_list_alone
"

check "empty file" "" "$system_list
" "$system_list_alone
"

check "other resources, no programs:, no newline at the end" "timeout:${T}0:05:00
mode:${T}one" "timeout:${T}0:05:00
mode:${T}one

$system_list
" "timeout:${T}0:05:00
mode:${T}one

$system_list_alone
"

# As xscreensaver-settings writes it: the list, then a blank line, then more; an
# entry wrapped over two lines is one entry.
written="# XScreenSaver Preferences File
# Written by xscreensaver-settings 6.06 for kivo on Sat Dec 13 07:45:00 2026.

mode:${T}${T}one
selected:${T}1

programs:${T}${T}${T}${T}${T}${T}${T}${T}      \\
${T}${T}${T}${T}maze --root${T}${T}${T}${T}    \\n\\
-${T}${T}${T}${T}rocks --root${T}${T}${T}${T}    \\n\\
  GL: ${T}${T}${T}${T}  \"My Gears\"  gears --root -count 3  ${T}    \\
${T}${T}${T}${T}  -wireframe ${T}${T}${T}${T}    \\n\\

pointerPollTime:    0:00:05
"
check "the list as xscreensaver writes it, not last" "$written" "${written/-wireframe ${T}${T}${T}${T}    \\n\\
/-wireframe ${T}${T}${T}${T}    \\n\\
$ours\\
}"

# selected: 3 is past the file's list: a hack the daemon adds from its own list,
# which comes after ours now.
last="! comments and other programs
selected: 3
programs:${T}\\
${T}maze --root \\n\\
${T}qix --root \\n"
check "the list last in the file, its last line ending the list" "$last
" "${last/selected: 3/selected: 4}\\
$ours
"

check "a list on one line, no entry separator at its end" "programs: maze --root
" "programs: maze --root \\n\\
  \"Kivo Comets\"  kivo-comets --root
"

already="selected:${T}2
programs:${T}\\
${T}maze --root \\n\\
-${T}\"Kivo Comets\"${T}/usr/libexec/xscreensaver/kivo-comets --root --count 3 \\n\\
${T}qix --root \\n\\
${T}lament --root \\n\\

"
# A disabled entry stays disabled, with its options; --remove takes it out and the
# selected hack (qix) keeps its place.
check "disabled entry with a path and options" "$already" "$already" "selected:${T}1
programs:${T}\\
${T}maze --root \\n\\
${T}qix --root \\n\\
${T}lament --root \\n\\

"

selected_ours="mode: one
selected: 1
programs: \\
  maze --root \\n\\
  kivo-comets -root \\n\\
  qix --root \\n\\

"
check "the selected hack is ours: none selected after --remove" "$selected_ours" "$selected_ours" \
  "mode: one
selected: -1
programs: \\
  maze --root \\n\\
  qix --root \\n\\

"

# The entry on the programs: line itself, as a hand-made file may have it.
check "entry on the programs: line" "programs:${T}kivo-comets --root --verbose \\n
" "programs:${T}kivo-comets --root --verbose \\n
" "programs:
"

# Bad input: an error, the file untouched, no file left beside it.
rm -rf "${work:?}/home" && mkdir "$work/home" || exit 1
printf 'programs: \\\n  maze --root \\n kivo-comets --root \\n\\\n\n' >"$work/home/.xscreensaver"
cp "$work/home/.xscreensaver" "$work/before"
if HOME=$work/home "$cmd" --remove >"$work/out" 2>&1; then fail "two entries on a line: --remove succeeded"; fi
grep -q "by hand" "$work/out" || fail "two entries on a line: no clear message: $(cat "$work/out")"
cmp -s "$work/home/.xscreensaver" "$work/before" || fail "two entries on a line: the file changed"
[ "$(ls -A "$work/home")" = .xscreensaver ] || fail "a file was left beside it: $(ls -A "$work/home")"
if HOME=$work/home "$cmd" --bogus >/dev/null 2>&1; then fail "an unknown argument was accepted"; fi
# A file kept through a link is written through it.
mkdir -p "$work/home/conf"
printf 'programs: \\\n  maze --root \\n\\\n\n' >"$work/home/conf/xs"
ln -s conf/xs "$work/home/.xscreensaver2"
"$cmd" --file "$work/home/.xscreensaver2" >/dev/null 2>&1 || fail "--file through a link failed"
[ -L "$work/home/.xscreensaver2" ] || fail "the link was replaced by a file"
grep -q 'kivo-comets --root' "$work/home/conf/xs" || fail "the linked file did not get the entry"

[ "$failures" = 0 ] || {
  echo "$failures failed"
  exit 1
}
echo "all passed"
