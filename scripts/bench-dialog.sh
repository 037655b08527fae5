#!/usr/bin/env bash
# Benchmarks the settings dialog's start ("Kivo Duvizu2.scr" /C) under Wine on a
# display of its own, beside a trivial Windows program started the same way,
# and prints the figures: start -> dialog on screen and filled, start -> idle in
# its message loop, and start -> end when closed at once. The goal is the
# dialog on screen and filled within 60 ms of the trivial window (medians of
# the same run). Then as many starts of each with a probe hooked in, and per
# phase of the start (process started, first window, controls made, first
# paint, idle) the time, the wineserver's requests, the windows created and the
# paints (bench/dialog_bench_win32.cpp says how).
#
# Usage: scripts/bench-dialog.sh [runs (15)] [another "Kivo Duvizu2.scr", timed alike]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
runs=${1:-15}
other=${2:-}
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_windows bench-dialog 1024x768x24 kivo_scr dialog_bench trivial_window phase_probe

scr=$(kivo_wine_path "$build/bin/Kivo Duvizu2.scr")
trivial=$(kivo_wine_path "$build/bench/trivial_window.exe")
# The prefix's wineserver, for its request count: the one whose working
# directory is the server directory Wine names after the prefix's device and
# inode (under /tmp/.wine-<uid> or a temporary folder of Wine's own).
read -r prefix_dev prefix_ino < <(stat -L -c '%d %i' "$WINEPREFIX")
server_dir=$(printf 'server-%x-%x' "$prefix_dev" "$prefix_ino")
server_pid=0
for proc in /proc/[0-9]*; do
  if [ "$(basename "$(readlink "$proc/cwd" 2>/dev/null)")" = "$server_dir" ] &&
    [[ $(cat "$proc/comm" 2>/dev/null) == wineserver* ]]; then
    server_pid=${proc#/proc/}
  fi
done
[ "$server_pid" != 0 ] || echo "bench-dialog: no wineserver found for $WINEPREFIX: no request counts" >&2

echo "bench-dialog: $runs starts of each program, then $runs probed starts of each" >&2
probe_args=()
[ "$server_pid" = 0 ] || probe_args=(--server-pid "$server_pid")
if [ -n "$other" ]; then
  wine "$build/bench/dialog_bench.exe" "${probe_args[@]}" "$scr" "$trivial" "$runs" \
    "$(kivo_wine_path "$other")"
else
  wine "$build/bench/dialog_bench.exe" "${probe_args[@]}" "$scr" "$trivial" "$runs"
fi
