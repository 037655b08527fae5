#!/usr/bin/env bash
# Benchmarks whole screen-saver sessions ("Kivo Duvizu2.scr" /S) under Wine on a
# 1920x1080 display of its own, and prints the figures: the snapshot (capture +
# "BG.BMP" write), "/S" start -> renderer start, the program's CPU time while a
# renderer runs, and the delay from the renderer's end to the program's end.
#
# Usage: scripts/bench-saver.sh [sessions (20)] [long renderer seconds (30)]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
sessions=${1:-20}
seconds=${2:-30}
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_windows bench-saver 1920x1080x24 kivo_scr saver_bench bench_renderer

scr=$(kivo_wine_path "$build/bin/Kivo Duvizu2.scr")
renderer=$(kivo_wine_path "$build/bench/bench_renderer.exe")
echo "bench-saver: $sessions sessions, then one with a ${seconds}s renderer" >&2
wine "$build/bench/saver_bench.exe" "$scr" "$renderer" "$sessions" "$seconds"
