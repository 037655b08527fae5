#!/usr/bin/env bash
# Builds an optimised configuration without sanitizers in build/bench, runs the
# benchmarks (frame cost of the comet show, redrawn in part and whole, beside a
# plain full-frame copy of the same size; BMP encode beside the same copy),
# measures the peak memory of kivocom-frames at 3840x2160 and counts the
# instructions of fixed runs of kivocom-frames under callgrind.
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

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The typical settings line: 20 comets, marks 60 s, fires 10 s, no shake.
printf '20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1\r\n' > "$work/typical.dat"

echo
echo "== Peak memory: kivocom-frames, 600 frames at 3840x2160, typical settings =="
echo "(one frame of 3840x2160 is 31.6 MiB; the process holds the frame and the show)"
if [ -x /usr/bin/time ]; then
    for way in partial whole; do
        opts=()
        [ "$way" = whole ] && opts=(--whole-frames)
        /usr/bin/time -f '%M' -o "$work/rss" "$build/bin/kivocom-frames" --width 3840 \
            --height 2160 --frames 600 --seed 1 --settings "$work/typical.dat" "${opts[@]}" \
            > /dev/null
        printf '%-8s peak %6.1f MiB\n' "$way" "$(awk '{print $1 / 1024}' "$work/rss")"
    done
else
    echo "/usr/bin/time not found: skipped"
fi

echo
echo "== Instruction count: $frames frames at 1920x1080, seed 1 =="
if ! command -v valgrind > /dev/null; then
    echo "valgrind not found: skipped"
    exit 0
fi
# Step + draw only, over a run of kivocom-frames.
count_frames() {  # settings file, extra options...
    local settings=$1; shift
    valgrind --tool=callgrind --callgrind-out-file="$work/count.out" \
        --toggle-collect='kivo::show::Show::step(*' --toggle-collect='kivo::show::Show::draw(*' \
        "$build/bin/kivocom-frames" --width 1920 --height 1080 --frames "$frames" --seed 1 \
        --settings "$settings" "$@" > /dev/null 2>> "$work/valgrind.txt"
    awk '/^summary:/ {print $2}' "$work/count.out"
}
for way in partial whole; do
    opts=()
    [ "$way" = whole ] && opts=(--whole-frames)
    n=$(count_frames "$work/typical.dat" "${opts[@]}")
    printf 'typical, %-8s step + draw: %s Ir (%s Ir per frame)\n' "$way" "$n" "$((n / frames))"
done
echo "busy (it shakes, so its frames are whole):"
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
