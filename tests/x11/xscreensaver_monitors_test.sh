#!/usr/bin/env bash
# kivo-comets under Debian's xscreensaver daemon on two monitors of one Xvfb
# screen (RandR monitors: 1024x768 at +0+0 and 800x600 at +1024+0), over a
# desktop whose two monitors show different pictures. The daemon runs one hack
# per monitor, each with a screenshot of its own; after -activate each
# monitor shows comets over its own part of the desktop (most of it still that
# part), and both hacks say where their desktop came from.
# The hack is picked as the settings program shows it: the programs line names
# it by the XML's label. As in xscreensaver_host_test.sh, the daemon runs under
# an unprivileged account when the test runs as root.
# Usage: xscreensaver_monitors_test.sh HACK PROBE PICGEN OUTPUT_DIR
set -uo pipefail
hack=$(readlink -f "$1") probe=$(readlink -f "$2") picgen=$(readlink -f "$3") out=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/x11/x11-test-lib.sh
source "$here/x11-test-lib.sh"
xml=$here/../../renderer/x11/kivo-comets.xml
test_user=kivo-x11-test
left=1024x768+0+0 right=800x600+1024+0

for tool in Xvfb xdpyinfo xscreensaver xscreensaver-command ipcs pgrep; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
label=$(sed -n 's/.*<screensaver name="kivo-comets" _label="\([^"]*\)".*/\1/p' "$xml")
[ -n "$label" ] || { echo "FAIL: no label in $xml"; exit 1; }

kx_daemon_setup x11-monitors
KX_XVFB_PID=
command_() { as_user env HOME="$home" DISPLAY="$KX_DISPLAY" xscreensaver-command "$@"; }
cleanup() {
  if [ -n "${KX_DISPLAY:-}" ]; then
    command_ -exit >/dev/null 2>&1
    for ((i = 0; i < 50; i++)); do
      [ -z "$(kx_live_pids "$user" xscreensaver)" ] && break
      sleep 0.1
    done
  fi
  kx_stop_pid "$KX_XVFB_PID"
  rm -rf "$work"
}
trap cleanup EXIT

# Two desktops: picgen's, and a different one (another size, mirrored) on the right.
"$picgen" --desktop 1024 768 "$work/left.bmp" && "$picgen" --desktop 800 768 "$work/right.bmp" &&
  "$probe" compose "$work/desktop.bmp" "$work/left.bmp" "$work/right.bmp" ||
  fail "could not draw the desktops"
kx_start_xvfb 1824x768x24 || fail "no Xvfb"
export DISPLAY=$KX_DISPLAY
"$probe" set-monitors "$left" "$right"
case $? in
  0) ;;
  77) exit 77 ;;
  *) fail "could not make two monitors" ;;
esac
"$probe" set-root "$work/desktop.bmp" || fail "could not set the desktop picture"

kx_start_daemon
"$probe" wait-desktop "$work/desktop.bmp" 5000 || fail "the desktop picture is not on the screen"

command_ -activate >/dev/null || fail "xscreensaver-command -activate failed"
"$probe" wait-monitors "$work/desktop.bmp" 10000 100 "$left" "$right" ||
  fail "not every monitor shows comets over its own desktop within 10 s of -activate"
pids=$(kx_live_pids "$user" kivo-comets)
[ "$(wc -w <<<"$pids")" = 2 ] || fail "not one hack per monitor: $(wc -w <<<"$pids") running"
grep -E 'kivo-comets: window 0x[0-9a-f]+ 1024x768, MIT-SHM, desktop 1024x768' "$log" ||
  fail "the left monitor's hack did not take its desktop"
grep -E 'kivo-comets: window 0x[0-9a-f]+ 800x600, MIT-SHM, desktop 800x600' "$log" ||
  fail "the right monitor's hack did not take its desktop"
mkdir -p "$out" && import -window root "$out/x11-xscreensaver-monitors.png" 2>/dev/null || true

command_ -deactivate >/dev/null || fail "xscreensaver-command -deactivate failed"
for pid in $pids; do
  kx_wait_gone "$pid" 1000 >/dev/null || fail "hack $pid still runs 1 s after -deactivate"
done
grep -E 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error' "$log" && fail "a sanitizer reported"
cp "$log" "$out/x11-monitors-pass.log"; echo PASS
