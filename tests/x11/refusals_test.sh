#!/usr/bin/env bash
# What kivo-comets refuses, and how, under a real X server:
#   an 8-bit PseudoColor screen (every frame would be black): refused, -root
#   and in a window of its own, naming the visual;
#   an InputOnly window given to -window-id (every put would fail): refused;
#   a junk XSCREENSAVER_WINDOW: an error, never the root window;
#   --settings "~/file" reads the file in the home folder;
#   colours: X names resolved by the server, "#rgb" read as the X colour
#   parser reads it, an unknown name an error with exit code 2, and every
#   name kivo-comets.xml writes known to the server;
#   a SIGKILL in the first moments, while the shared memory is being set up,
#   leaves no segment behind.
#   The last is also shown exactly: a preloaded XShmAttach kills the hack the
#   moment it has asked the server to attach.
# Usage: refusals_test.sh HACK PROBE KILL_AT_ATTACH.so
set -uo pipefail
hack=$(readlink -f "$1") probe=$(readlink -f "$2") killer=$(readlink -f "$3")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/x11/x11-test-lib.sh
source "$here/x11-test-lib.sh"
for tool in Xvfb xdpyinfo ipcs; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
KX_XVFB_PID=
work=$(mktemp -d /tmp/kivo-x11-refusals.XXXXXX)
trap 'kx_stop_pid "$KX_XVFB_PID"; rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# expect STATUS TEXT -- ARGS...: the hack ends by itself within 5 s with STATUS
# and says TEXT on standard error.
expect() {
  local want=$1 says=$2 status
  shift 3
  timeout -s KILL 5 "$hack" "$@" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$status" != "$want" ] || ! grep -qF -- "$says" "$work/err"; then
    fail "kivo-comets $*: exit $status (wanted $want), said: $(cat "$work/err")"
  else
    echo "ok: kivo-comets $*: exit $status: $(head -n 1 "$work/err")"
  fi
}

echo "--- an 8-bit PseudoColor screen"
kx_start_xvfb 800x600x8 || exit 1
export DISPLAY=$KX_DISPLAY
expect 1 "8-bit PseudoColor; the hack needs TrueColor or DirectColor" -- -root -verbose
expect 1 "8-bit PseudoColor" -- -verbose
grep -q drawing "$work/err" && fail "it still says it draws"
kx_stop_pid "$KX_XVFB_PID"
KX_XVFB_PID=

echo "--- a 24-bit screen"
kx_start_xvfb 1024x768x24 || exit 1
export DISPLAY=$KX_DISPLAY
result=$("$probe" input-only "$hack" -verbose 2>"$work/err")
if [ "$result" = "exit 1" ] && grep -q "is InputOnly: nothing can be drawn in it" "$work/err"; then
  echo "ok: an InputOnly window is refused: $(cat "$work/err")"
else
  fail "an InputOnly window: $result, said: $(cat "$work/err")"
fi

for junk in junk 0x 0x10000050d -1 "0x1a00007 "; do
  XSCREENSAVER_WINDOW=$junk expect 2 "XSCREENSAVER_WINDOW is \"$junk\", not a window id" -- -root
done

# Colours: what the server's database and parser make of each, as the hack
# reports it with -verbose; "#rgb" natively, checked against the parser.
while read -r spec want; do
  spec=${spec//_/ }
  got=$("$probe" parse-colour "$spec")
  [ "$got" = "$want" ] || fail "the X colour parser reads \"$spec\" as $got, not $want"
  if [ "${spec:0:1}" != "#" ]; then
    timeout -s TERM 3 "$hack" -root -verbose -trail-color "$spec" 2>"$work/err" >/dev/null
    grep -qF "colour \"$spec\" is $want" "$work/err" ||
      fail "-trail-color \"$spec\": $(head -n 3 "$work/err")"
  fi
done <<'TABLE'
orange #ffa500
light_sky_blue #87cefa
LightSkyBlue #87cefa
ORANGE #ffa500
#f80 #f08000
#FFF #f0f0f0
#102030 #102030
TABLE
# Every colour name the settings program can write is one the server knows.
xml=$here/../../renderer/x11/kivo-comets.xml
names=$(sed -n 's/.*arg-set="--[a-z]*-color \([^"]*\)".*/\1/p' "$xml")
[ -n "$names" ] || fail "no colour names found in $xml"
for name in $names; do
  [ "$("$probe" parse-colour "$name")" != unknown ] || fail "the XML's colour \"$name\" is unknown to X"
done
echo "ok: the XML's colour names are X's:" $names
expect 2 '-comet-color: "nosuchcolour" is no colour the X server knows' -- -root -comet-color nosuchcolour
expect 2 "-trail-color needs a colour" -- -root -trail-color "#1234"

# "~/" in --settings is the home folder: the daemon runs the hack without a
# shell. A file that does not load says which path it read.
printf 'not a settings file' >"$work/dovuvo.dat"
# shellcheck disable=SC2088  # the tilde is for the hack to expand
HOME=$work timeout -s TERM 2 "$hack" -root --settings "~/dovuvo.dat" 2>"$work/err" >/dev/null
grep -qF "settings file \"$work/dovuvo.dat\": " "$work/err" ||
  fail "--settings ~/dovuvo.dat was not read from the home folder: $(head -n 2 "$work/err")"
echo "ok: --settings ~/dovuvo.dat: $(head -n 1 "$work/err")"

echo "--- SIGKILL while starting"
leaks=0
runs=0
for ((ms = 0; ms <= 120; ms += 3)); do
  "$hack" -root 2>/dev/null &
  pid=$!
  sleep "$(printf '0.%03d' "$ms")"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  runs=$((runs + 1))
  # The server lets go of a dead client's segment once it sees the connection
  # close: give it a moment.
  for ((i = 0; i < 40; i++)); do
    left=$(kx_segments_of_pids "$pid")
    [ -z "$left" ] && break
    sleep 0.05
  done
  if [ -n "$left" ]; then
    leaks=$((leaks + 1))
    echo "a segment of the run killed after $ms ms is left: $left"
    for id in $left; do ipcrm -m "$id" 2>/dev/null; done
  fi
done
if [ "$leaks" = 0 ]; then
  echo "ok: $runs runs killed 0 to 120 ms after their start left no shared memory"
else
  fail "$leaks of $runs runs killed while starting left shared memory behind"
fi

# Killed right after asking for the attach, before the server has answered.
# (The sanitizer runtime need not come first: the preloaded library asks it for nothing.)
for ((run = 0; run < 5; run++)); do
  LD_PRELOAD=$killer ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
    "$hack" -root 2>"$work/err" &
  pid=$!
  wait "$pid"
  status=$?
  [ "$status" = 137 ] || { fail "the preloaded kill did not happen (exit $status): $(cat "$work/err")"; break; }
  for ((i = 0; i < 40; i++)); do
    left=$(kx_segments_of_pids "$pid")
    [ -z "$left" ] && break
    sleep 0.05
  done
  if [ -n "$left" ]; then
    fail "killed at the attach, the hack left its segment $left behind"
    for id in $left; do ipcrm -m "$id" 2>/dev/null; done
    break
  fi
done
[ "$run" = 5 ] && echo "ok: 5 runs killed at the attach left no shared memory"

echo "failures: $failures"
[ "$failures" = 0 ]
