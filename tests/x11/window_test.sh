#!/usr/bin/env bash
# kivo-comets in a preview-sized window named by $XSCREENSAVER_WINDOW, as
# xscreensaver's settings program runs it: it fills the window, follows a
# resize, and ends by itself when the window is destroyed, with shared memory
# and with the plain XPutImage fallback (-no-shm). No segment is left.
# Usage: window_test.sh HACK PROBE
set -uo pipefail
hack=$(readlink -f "$1") probe=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/x11/x11-test-lib.sh
source "$here/x11-test-lib.sh"
for tool in Xvfb xdpyinfo ipcs; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
KX_XVFB_PID=
trap 'kx_stop_pid "$KX_XVFB_PID"' EXIT
kx_start_xvfb 1024x768x24 || exit 1
export DISPLAY=$KX_DISPLAY

failures=0
for mode in "" -no-shm; do
  echo "--- kivo-comets -root ${mode:-(MIT-SHM)}"
  log=$(mktemp /tmp/kivo-x11-window.XXXXXX)
  "$probe" window-life "$hack" -verbose $mode 2>"$log" || failures=$((failures + 1))
  cat "$log"
  # The presenter said which way it sent the frames.
  if [ -n "$mode" ]; then
    grep -q 'XPutImage' "$log" || { echo "FAILED: -no-shm still used shared memory"; failures=$((failures + 1)); }
  else
    grep -q 'MIT-SHM' "$log" || { echo "FAILED: no shared memory on a local server"; failures=$((failures + 1)); }
  fi
  rm -f "$log"
done
pids=$(ipcs -m -p | awk 'NR > 3 { print $3 }')
for pid in $pids; do
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = kivo-comets ]; then
    echo "FAILED: a kivo-comets process still holds a segment"; failures=$((failures + 1))
  fi
done
echo "failures: $failures"
[ "$failures" = 0 ]
