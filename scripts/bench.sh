#!/usr/bin/env bash
# Builds an optimised configuration without sanitizers in build/bench, runs the
# benchmarks (frame cost of the comet show beside a plain full-frame copy, BMP
# encode beside the same copy) and counts the instructions of a fixed run of
# kivocom-frames under callgrind.
#   scripts/bench.sh            five repetitions, medians
#   REPS=1 scripts/bench.sh     quicker
set -euo pipefail
reps="${REPS:-5}"
frames="${CALLGRIND_FRAMES:-120}"
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_native kivo_bench kivocom-frames

echo "== Benchmarks (median of $reps) =="
"$build/bin/kivo_bench" --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
    --benchmark_color=false

echo
echo "== Instruction count: $frames frames at 1920x1080, seed 1, busy settings =="
if ! command -v valgrind > /dev/null; then
    echo "valgrind not found: skipped"
    exit 0
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# 50 comets of the largest size, fires 1 s, marks 6 s, screen shake: the
# benchmark's busy sky.
printf '50,255,128,0,6,1,1,0,2,0,5,1,255,255,200,0,0,-1\r\n' > "$work/busy.dat"
valgrind --tool=callgrind --callgrind-out-file="$work/all.out" \
    "$build/bin/kivocom-frames" --width 1920 --height 1080 --frames "$frames" --seed 1 \
    --settings "$work/busy.dat" > "$work/frames.txt" 2> "$work/valgrind.txt"
valgrind --tool=callgrind --callgrind-out-file="$work/frame.out" \
    --toggle-collect='kivo::show::Show::step(*' --toggle-collect='kivo::show::Show::draw(*' \
    "$build/bin/kivocom-frames" --width 1920 --height 1080 --frames "$frames" --seed 1 \
    --settings "$work/busy.dat" > /dev/null 2>> "$work/valgrind.txt"
total=$(awk '/^summary:/ {print $2}' "$work/all.out")
show=$(awk '/^summary:/ {print $2}' "$work/frame.out")
echo "whole run:            $total Ir"
echo "step + draw only:     $show Ir ($((show / frames)) Ir per frame)"
echo "last frame checksum:  $(awk '/^frame /{c=$6} END{print c}' "$work/frames.txt")"
