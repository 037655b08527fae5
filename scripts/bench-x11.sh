#!/usr/bin/env bash
# Benchmarks kivo-comets, the xscreensaver hack, natively: -root on an Xvfb of
# 1920x1080 and one of 3840x2160, over a test desktop left as xscreensaver
# leaves its screenshot, with the settings line
#   20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1
# for N seconds (10) after a second of warm-up, and fireworkx -root beside it
# at the same size in the same run. Prints the CPU each program and its X
# server used, as a share of one core, and the hack's frame rate, with the
# goals: hack <= 5% / 10% of a core, X server <= 5% / 10% (1080p / 2160p).
#
# Usage: scripts/bench-x11.sh [seconds (10)]
# KIVO_BENCH_BUILD=<dir> picks the build tree (default build/x11-release, a
# Release build without sanitizers); KIVO_BENCH_NO_BUILD=1 uses it as it is.
# KIVO_BENCH_SIZES="WxH ..." measures other sizes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
seconds=${1:-10}
build=${KIVO_BENCH_BUILD:-$root/build/x11-release}
sizes=${KIVO_BENCH_SIZES:-1920x1080 3840x2160}
# shellcheck source=scripts/show-line.sh
source "$(dirname "$0")/show-line.sh"
settings_line=$kivo_show_line
fireworkx=/usr/libexec/xscreensaver/fireworkx

if [ "${KIVO_BENCH_NO_BUILD:-0}" != 1 ]; then
  mkdir -p "$(dirname "$build")"
  bash scripts/deps.sh
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF \
    -DKIVO_BENCH=OFF >"$build.configure.log" 2>&1 || { tail -n 30 "$build.configure.log"; exit 1; }
  cmake --build "$build" -j2 --target kivo-comets kivo-x11-probe picgen >"$build.build.log" 2>&1 ||
    { tail -n 30 "$build.build.log"; exit 1; }
fi
hack=$build/bin/kivo-comets
probe=$build/tests/kivo-x11-probe
picgen=$build/bin/picgen
for f in "$hack" "$probe" "$picgen"; do
  [ -x "$f" ] || { echo "bench-x11: no $f" >&2; exit 1; }
done
[ -x "$fireworkx" ] || echo "bench-x11: no $fireworkx (package xscreensaver-data-extra): not measured" >&2

# shellcheck source=tests/x11/x11-test-lib.sh
source tests/x11/x11-test-lib.sh
work=$(mktemp -d /tmp/kivo-bench-x11.XXXXXX)
KX_XVFB_PID=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kx_stop_pid "$program_pid"
  kx_stop_pid "$KX_XVFB_PID"
  rm -rf "$work"
}
trap cleanup EXIT
printf '%s\r\n' "$settings_line" >"$work/$kivo_settings_file"
# The hack shows the desktop only when the user allows it, as xscreensaver's own hacks do.
mkdir -p "$work/home"
printf 'grabDesktopImages:\tTrue\n' >"$work/home/.xscreensaver"

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# measure NAME COMMAND...: runs COMMAND on a fresh Xvfb of the current size
# over the desktop; prints one line of figures.
measure() {
  local name=$1; shift
  kx_start_xvfb "${size}x24" || exit 1
  DISPLAY=$KX_DISPLAY "$probe" set-root "$work/desktop.bmp" --screenshot >/dev/null
  DISPLAY=$KX_DISPLAY HOME="$work/home" "$@" 2>"$work/$name.log" &
  program_pid=$!
  sleep 1  # start-up and the first whole frame are not what is measured
  kill -0 "$program_pid" 2>/dev/null || { echo "bench-x11: $name ended early" >&2; cat "$work/$name.log" >&2; exit 1; }
  local p0 x0 t0 p1 x1 t1
  p0=$(cpu_ticks "$program_pid"); x0=$(cpu_ticks "$KX_XVFB_PID"); t0=$(now_ns)
  sleep "$seconds"
  p1=$(cpu_ticks "$program_pid"); x1=$(cpu_ticks "$KX_XVFB_PID"); t1=$(now_ns)
  kill -TERM "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  kx_stop_pid "$KX_XVFB_PID"
  KX_XVFB_PID=
  local frames
  frames=$(sed -nE 's/.*: ([0-9]+) frames in ([0-9.]+) s$/\1 frames in \2 s/p' "$work/$name.log")
  awk -v n="$name" -v s="$size" -v p=$((p1 - p0)) -v x=$((x1 - x0)) -v t=$((t1 - t0)) \
    -v hz="$ticks_per_second" -v f="${frames:-}" 'BEGIN {
      wall = t / 1e9
      printf "%-11s %-10s program %5.1f%% of a core   X server %5.1f%%   over %.1f s%s\n",
        n, s, 100 * p / hz / wall, 100 * x / hz / wall, wall, (f == "" ? "" : "   (" f ", whole run)")
    }'
}

echo "bench-x11: ${seconds}s each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in $sizes; do
  "$picgen" --desktop "${size%x*}" "${size#*x}" "$work/desktop.bmp"
  measure kivo-comets "$hack" -root -verbose --settings "$work/$kivo_settings_file"
  grep -q 'desktop' "$work/kivo-comets.log" || echo "bench-x11: the hack did not show the desktop" >&2
  if [ -x "$fireworkx" ]; then
    measure fireworkx "$fireworkx" -root
  fi
done
echo "goals: hack <= 5% (1920x1080) and <= 10% (3840x2160) of a core; X server the same"
