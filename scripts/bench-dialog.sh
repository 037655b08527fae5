#!/usr/bin/env bash
# Benchmarks the settings dialog's start ("Kivo Duvizu2.scr" /C) under Wine on a
# display of its own, beside a trivial Windows program started the same way,
# and prints the figures: start -> dialog on screen and filled, start -> idle in
# its message loop, and start -> end when closed at once. The goal is the
# dialog on screen and filled within 150 ms (median).
#
# Usage: scripts/bench-dialog.sh [runs (15)]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
runs=${1:-15}
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh
build=$(kivo_abs_dir "${KIVO_BENCH_BUILD:-$root/build/windows}")

if [ "${KIVO_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash scripts/deps.sh
  kivo_build_windows "$build" bench-dialog kivo_scr dialog_bench trivial_window
fi

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
export KIVO_OWN_DISPLAY=1
kivo_wine_up "$build"
trap kivo_wine_down EXIT

scr=$(kivo_wine_path "$build/bin/Kivo Duvizu2.scr")
trivial=$(kivo_wine_path "$build/bench/trivial_window.exe")
echo "bench-dialog: $runs starts of each program" >&2
wine "$build/bench/dialog_bench.exe" "$scr" "$trivial" "$runs"
