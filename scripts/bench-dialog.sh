#!/usr/bin/env bash
# Benchmarks the settings dialog's start ("Kivo Duvizu2.scr" /C) under Wine on a
# display of its own, beside a trivial Windows program started the same way,
# and prints the figures: start -> dialog on screen and filled, start -> idle in
# its message loop, and start -> end when closed at once. The goal is the
# dialog on screen and filled within 60 ms of the trivial window (medians of
# the same run).
#
# Usage: scripts/bench-dialog.sh [runs (15)] [another "Kivo Duvizu2.scr", timed alike]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
runs=${1:-15}
other=${2:-}
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_windows bench-dialog 1024x768x24 kivo_scr dialog_bench trivial_window

scr=$(kivo_wine_path "$build/bin/Kivo Duvizu2.scr")
trivial=$(kivo_wine_path "$build/bench/trivial_window.exe")
echo "bench-dialog: $runs starts of each program" >&2
if [ -n "$other" ]; then
  wine "$build/bench/dialog_bench.exe" "$scr" "$trivial" "$runs" "$(kivo_wine_path "$other")"
else
  wine "$build/bench/dialog_bench.exe" "$scr" "$trivial" "$runs"
fi
