#!/usr/bin/env bash
# Benchmarks whole screen-saver sessions ("Kivo Duvizu2.scr" /S) under Wine on a
# 1920x1080 display of its own, and prints the figures: the snapshot (capture +
# snapshot file write), "/S" start -> renderer start, the delay from the renderer's end
# to the program's end, and the wait: the CPU time of the program and of the
# wineserver while a renderer runs, beside a program that only blocks on the
# renderer's handle (renderer_waiter), in alternating rounds. The wait's figures
# come from /proc (each thread's time on the CPU, in nanoseconds), over a window
# that leaves out the first and last 3 s of each run. The wineserver's time is
# also given at its median rate, from one sample a second: now and then it saves
# the registry, a burst of 100-250 ms that lands in some windows and not in others
# and would swamp what the two programs cost it.
#
# Usage: scripts/bench-saver.sh [sessions (20)] [long renderer seconds (30)] [rounds (5)]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
sessions=${1:-20}
seconds=${2:-30}
rounds=${3:-5}
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_windows bench-saver 1920x1080x24 kivo_scr saver_bench bench_renderer renderer_waiter

scr=$(kivo_wine_path "$build/bin/Kivo Duvizu2.scr")
renderer=$(kivo_wine_path "$build/bench/bench_renderer.exe")
waiter=$(kivo_wine_path "$build/bench/renderer_waiter.exe")

# The processes of our prefix only: other Wine prefixes may run beside us.
ours() {
  tr '\0' '\n' <"/proc/$1/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"
}
# The Unix pid of our process whose command line contains $1.
pid_of() {
  local pid
  for pid in $(pgrep -f -- "$1"); do
    ours "$pid" && { echo "$pid"; return 0; }
  done
  return 1
}
wineserver_pid() {
  local pid
  for pid in $(pgrep -- '^wineserver'); do
    ours "$pid" && { echo "$pid"; return 0; }
  done
  return 1
}
# Nanoseconds on the CPU of every thread of pid $1 so far; fails when it is gone.
cpu_ns() {
  [ -d "/proc/$1" ] || return 1
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'
}
# One line "<ns of the clock> <ns of pid $1 on the CPU>" a second, until killed.
sample_cpu() {
  local c
  while c=$(cpu_ns "$1"); do
    echo "$(date +%s%N) $c"
    sleep 1
  done
}
# Median of the numbers on standard input.
median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

declare -A pattern=([saver]='Kivo Duvizu2\.scr /S' [waiter]='^[^ ]*renderer_waiter\.exe')
results=${KIVO_BENCH_KEEP:-$(mktemp)}
samples=$(mktemp)
trap '[ -n "${KIVO_BENCH_KEEP:-}" ] || rm -f "$results"; rm -f "$samples"; kivo_wine_down' EXIT

echo "bench-saver: $sessions sessions, then $rounds rounds of a ${seconds}s renderer" \
  "watched by the program and by renderer_waiter" >&2
wine "$build/bench/saver_bench.exe" "$scr" "$renderer" "$waiter" "$sessions" "$seconds" "$rounds" |
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in
      "@mark open "*)
        who=${line#@mark open }
        pid=$(pid_of "${pattern[$who]}") || { echo "bench-saver: no $who process" >&2; pid=; }
        server=$(wineserver_pid) || { echo "bench-saver: no wineserver" >&2; pid=; }
        [ -z "$pid" ] || {
          p0=$(cpu_ns "$pid")
          s0=$(cpu_ns "$server")
          t0=$(date +%s%N)
          sample_cpu "$server" >"$samples" </dev/null &
          sampler=$!
        } ;;
      "@mark close "*)
        who=${line#@mark close }
        [ -z "$pid" ] || {
          kill "$sampler" 2>/dev/null || true
          wait "$sampler" 2>/dev/null || true
          if p1=$(cpu_ns "$pid") && s1=$(cpu_ns "$server"); then
            # The wineserver's median rate, in microseconds a second.
            rate=$(awk 'NR > 1 && $1 > t { print ($2 - c) / ($1 - t) * 1e6 } { t = $1; c = $2 }' "$samples" | median)
            echo "$who $(((p1 - p0) / 1000)) $(((s1 - s0) / 1000)) $((($(date +%s%N) - t0) / 1000000)) $rate" >>"$results"
          else
            echo "bench-saver: the $who process or the wineserver ended before the window closed" >&2
          fi
        } ;;
      *) echo "$line" ;;
    esac
  done

if [ -s "$results" ]; then
  window=$((seconds - 6))
  echo "The wait, over the middle $window s of each ${seconds}s renderer:"
  for who in saver waiter; do
    n=$(grep -c "^$who " "$results" || true)
    own=$(awk -v w="$who" '$1 == w { print $2 / 1000 }' "$results" | median)
    srv=$(awk -v w="$who" '$1 == w { print $3 / 1000 }' "$results" | median)
    rated=$(awk -v w="$who" -v s="$window" '$1 == w { print $5 * s / 1000 }' "$results" | median)
    runs=$(awk -v w="$who" '$1 == w { printf "%s%.1f/%.1f", sep, $2 / 1000, $3 / 1000; sep = " " }' "$results")
    printf '%-7s own CPU median %6s ms; wineserver median %6s ms, %6s ms at its median rate  (n=%s; own/wineserver ms per run: %s)\n' \
      "$who" "$own" "$srv" "$rated" "$n" "$runs"
  done
  echo "Goals: the program's own CPU <= 10 ms over 30 s; wineserver within 20 ms of the waiter's."
fi
