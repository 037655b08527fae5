#!/usr/bin/env bash
# Benchmarks Kivocom.exe, the comet renderer, as a whole process under Wine, on
# Xvfb displays of its own (1920x1080 and 3840x2160), with the settings line
#   20,255,160,40,60,10,0,0,5,0,3,0,255,220,120,1,0,-1
# (20 comets, marks 60 s, fires 10 s, no shake, no sound) over a desktop
# snapshot, for N seconds each after a second of warm-up. For each size it runs:
#   damage   the renderer as it ships: only what changed, in clusters, through clip regions
#   whole    every frame drawn and presented whole (KIVO_RENDERER_PRESENT=whole)
#   shake    as "damage" with screen shake on (whole frames while it shakes)
#   clock    the renderer's frame loop drawing nothing (bench/frame_clock_bench):
#            the frames the machine itself loses
#   fireworkx  xscreensaver's fireworkx -root on the same display, for reference
#   puts     (not by default) what the X server spends on a put of the whole frame, of
#            the full width at the rows the last "damage" run sent, and of the same
#            16 columns narrower, 60 a second (bench/blit_cost_bench put)
# and prints, from /proc, the CPU of the program, the X server and the
# wineserver as shares of one core, with the load average; from the renderer's
# diagnostic file its frames, 95th-percentile frame interval, costs per frame,
# the share of the frame it sent and its peak working set. Goals: renderer <= 10%
# (1080p) / 20% (2160p) of a core, X server <= 5% / 10%, frames 60/s +-0.5%,
# p95 interval <= 17.5 ms, peak working set <= four frames + 20 MB.
#
# Usage: scripts/bench-renderer.sh [seconds (10)]
# KIVO_BENCH_SIZES="WxH ..." measures other sizes; KIVO_BENCH_RUNS="damage whole
# shake clock fireworkx" picks runs, where "cN" is the damage path with at most N
# clusters a frame (e.g. KIVO_BENCH_RUNS="c1 c4 c8 c16" measures the rule);
# KIVO_BENCH_LINE="..." shows another settings line. "merged" is the renderer with
# today's plan before the clip regions (at most 16 blits), "blits" with blits priced
# from blit_cost_bench, "rN" the clip regions at N rectangles each;
# KIVO_BENCH_BEFORE=<Kivocom.exe> adds the run "before": another build of the
# renderer (the one before a change) as it ships.
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
# KIVO_BENCH_ARCH=win64 measures the 64-bit renderer (tree build/windows64) in a
# 64-bit prefix.
set -euo pipefail
seconds=${1:-10}
sizes=${KIVO_BENCH_SIZES:-1920x1080 3840x2160}
runs=${KIVO_BENCH_RUNS:-damage whole shake clock fireworkx}
# shellcheck source=scripts/show-line.sh
source "$(dirname "$0")/show-line.sh"
settings_line=${KIVO_BENCH_LINE:-$kivo_show_line}
# The same with screen shake on (the seventh field).
shake_line=$(awk -F, -v OFS=, '{ $7 = 1; print }' <<<"$settings_line")
fireworkx=/usr/libexec/xscreensaver/fireworkx

# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
export KIVO_WINE_ARCH=${KIVO_BENCH_ARCH:-win32}
case $KIVO_WINE_ARCH in
  win32) build=$(kivo_abs_dir "${KIVO_BENCH_BUILD:-$root/build/windows}") ;;
  win64) build=$(kivo_abs_dir "${KIVO_BENCH_BUILD:-$root/build/windows64}") ;;
  *) echo "bench-renderer: KIVO_BENCH_ARCH must be win32 or win64" >&2; exit 2 ;;
esac
if [ "${KIVO_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash "$root/scripts/deps.sh"
  if [ "$KIVO_WINE_ARCH" = win64 ]; then
    kivo_build_windows64 "$build" bench-renderer -DKIVO_BENCH=ON -- kivocom frame_clock_bench blit_cost_bench
  else
    kivo_build_windows "$build" bench-renderer kivocom frame_clock_bench blit_cost_bench
  fi
fi
for f in bin/Kivocom.exe bench/frame_clock_bench.exe; do
  [ -f "$build/$f" ] || { echo "bench-renderer: no $build/$f" >&2; exit 1; }
done
for tool in xdotool convert; do
  command -v "$tool" >/dev/null || { echo "bench-renderer: $tool is needed" >&2; exit 1; }
done
[ -x "$fireworkx" ] || echo "bench-renderer: no $fireworkx (package xscreensaver-data-extra): not measured" >&2
# shellcheck source=scripts/wine-env.sh
source "$root/scripts/wine-env.sh"
export KIVO_OWN_DISPLAY=1

program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
  fi
  kivo_wine_down
}
trap cleanup EXIT

load() { cut -d' ' -f1 /proc/loadavg; }

# The pid of the one process of our prefix that runs the Windows program $1 (e.g.
# Kivocom.exe). What we started may be only a launcher (Wine's 32-bit loader hands a
# 64-bit program on to a new process), so look for the program itself: Wine puts its
# Windows path first in the command line.
program_process() {
  local name=${1,,} d first found=()
  for d in /proc/[0-9]*; do
    first=$(tr '\0' '\n' <"$d/cmdline" 2>/dev/null | head -n 1) || continue
    first=${first,,}
    [[ $first == *"\\$name" || $first == *"/$name" || $first == "$name" ]] || continue
    tr '\0' '\n' <"$d/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    found+=("${d#/proc/}")
  done
  if [ ${#found[@]} -ne 1 ]; then
    echo "bench-renderer: ${#found[@]} processes run $1 in $WINEPREFIX (${found[*]}):" \
      "cannot tell which one to measure" >&2
    return 1
  fi
  echo "${found[0]}"
}

# sample PID: CPU ticks of PID, the X server and the wineserver over $seconds,
# into p_ticks, x_ticks, w_ticks and wall_ns.
sample() {
  local p0 x0 w0 t0
  p0=$(cpu_ticks "$1"); x0=$(cpu_ticks "$KIVO_XVFB_PID"); w0=$(cpu_ticks "$KIVO_WINESERVER_PID")
  t0=$(date +%s%N)
  sleep "$seconds"
  p_ticks=$(($(cpu_ticks "$1") - p0)); x_ticks=$(($(cpu_ticks "$KIVO_XVFB_PID") - x0))
  w_ticks=$(($(cpu_ticks "$KIVO_WINESERVER_PID") - w0)); wall_ns=$(($(date +%s%N) - t0))
}


# renderer NAME PRESENT SETTINGS: one show, measured; prints its line.
renderer() {
  local name=$1 present=$2 line=$3 size=$4
  local w=${size%x*} h=${size#*x}
  local install="$WINEPREFIX/drive_c/kivo-bench-renderer"
  rm -rf "$install"
  mkdir -p "$install"
  cp "${exe:-$build/bin/Kivocom.exe}" "$install/$kivo_renderer_file"
  cp "$work/desktop.bmp" "$install/$kivo_snapshot_file"
  printf '%s\r\n' "$line" >"$install/$kivo_settings_file"
  local before
  before=$(load)
  # Started from another working directory, as the screen saver does.
  (cd "$WINEPREFIX/drive_c" &&
    KIVO_RENDERER_STATS='C:\kivo-bench-renderer\stats.txt' KIVO_RENDERER_PRESENT=$present \
      exec "$KIVO_WINE_LOADER" 'C:\kivo-bench-renderer\Kivocom.exe' >/dev/null 2>&1 </dev/null) &
  program_pid=$!
  local i
  for ((i = 0; i < 300; i++)); do
    xdotool search --name '^Kivocom$' >/dev/null 2>&1 && break
    kill -0 "$program_pid" 2>/dev/null || { echo "bench-renderer: the renderer ended early" >&2; exit 1; }
    sleep 0.1
  done
  sleep 1  # start-up, the snapshot and the first whole frames are not what is measured
  local measured
  measured=$(program_process Kivocom.exe) || exit 1
  sample "$measured"
  xdotool key space
  local status=0
  wait "$program_pid" || status=$?
  program_pid=
  local stats="$install/stats.txt"
  [ -f "$stats" ] || { echo "bench-renderer: $name: no diagnostic file (exit code $status)" >&2; return; }
  tr -d '\r' <"$stats" >"$work/$name-$size.txt"
  awk -F= -v name="$name" -v size="$size" -v status="$status" -v p="$(share "$p_ticks")" \
    -v x="$(share "$x_ticks")" -v ws="$(share "$w_ticks")" -v l0="$before" -v l1="$(load)" \
    -v frame_kb=$((w * h * 4 / 1024)) '
    { v[$1] = $2 }
    END {
      hz = v["refresh_hz"]; loop_s = v["loop_ms"] / 1000; expected = loop_s * hz
      dev = expected > 0 ? 100 * (v["frames"] - expected) / expected : 0
      limit_kb = 4 * frame_kb + 20 * 1024
      printf "%-9s %-9s renderer %5.1f%%  X %5.1f%%  wineserver %4.1f%%  load %s-%s\n", name, size, p, x, ws, l0, l1
      printf "          frames %d in %.2f s at %d Hz (%+.2f%%), missed %d, p95 %.1f ms, worst %.1f ms\n",
        v["frames"], loop_s, hz, dev, v["missed_deadlines"], v["p95_interval_ms"], v["worst_interval_ms"]
      # CPU per frame shown: under load the frames shown vary more than the work of each.
      rate = loop_s > 0 ? v["frames"] / loop_s : 0
      if (rate > 0) printf "          CPU per frame shown: renderer %.2f ms, X %.2f ms, wineserver %.2f ms\n",
        10 * p / rate, 10 * x / rate, 10 * ws / rate
      printf "          per frame: step+draw %.2f ms, present %.2f ms (%s: %.0f rectangles covering %.1f%%; %.1f clusters, %.1f blits, sent %.0f%%, copied %.1f%% of the frame)\n",
        v["draw_mean_ms"], v["present_mean_ms"], v["present_mode"], v["present_rects_mean"],
        100 * v["present_damage_share"], v["present_clusters_mean"],
        v["present_blits_mean"], 100 * v["present_sent_share"], 100 * v["present_copied_share"]
      printf "          peak working set %.1f MB (four frames + 20 MB: %.1f MB)%s\n",
        v["peak_working_set_kb"] / 1024, limit_kb / 1024, status != 0 ? "  exit code " status : ""
    }' "$work/$name-$size.txt"
  rm -rf "$install"
}

# puts SIZE: what the X server spends on puts of a box 60 times a second, as
# Wine sends the flushed box: the whole frame, the full width at the height
# the last "damage" run sent on average, and the same 16 columns narrower.
puts() {
  local size=$1 w=${1%x*} h=${1#*x} share rows
  share=$(awk -F= '$1 == "present_sent_share" { print $2 }' "$work/damage-$size.txt" 2>/dev/null || true)
  rows=$(awk -v s="${share:-0.9}" -v h="$h" 'BEGIN { r = int(s * h); print r < 1 ? 1 : r }')
  local box bw bh
  for box in "$w $h" "$w $rows" "$((w - 16)) $rows"; do
    read -r bw bh <<<"$box"
    wine "$build/bench/blit_cost_bench.exe" put 0 0 "$bw" "$bh" "$((seconds + 2))" >/dev/null 2>&1 &
    program_pid=$!
    sleep 1
    sample "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    printf '%-9s %-9s put %sx%s  program %5.1f%%  X %5.1f%%  wineserver %4.1f%%\n' puts "$size" "$bw" "$bh" \
      "$(share "$p_ticks")" "$(share "$x_ticks")" "$(share "$w_ticks")"
  done
}

clock() {  # the frame loop alone, for as long as a show is measured
  local size=$1 before
  before=$(load)
  "$KIVO_WINE_LOADER" "$build/bench/frame_clock_bench.exe" "$((seconds + 1))" 2>/dev/null | tr -d '\r' >"$work/clock-$size.txt" ||
    { echo "bench-renderer: frame_clock_bench failed" >&2; return; }
  awk -F= -v size="$size" -v l0="$before" -v l1="$(load)" '
    { v[$1] = $2 }
    END {
      expected = v["loop_ms"] / 1000 * v["refresh_hz"]
      printf "clock     %-9s frames %d in %.2f s at %d Hz (%+.2f%%), missed %d, p95 %.1f ms, worst %.1f ms  load %s-%s\n",
        size, v["frames"], v["loop_ms"] / 1000, v["refresh_hz"], 100 * (v["frames"] - expected) / expected,
        v["missed_deadlines"], v["p95_interval_ms"], v["worst_interval_ms"], l0, l1
    }' "$work/clock-$size.txt"
}

reference() {  # fireworkx -root on the same display
  local size=$1 before
  [ -x "$fireworkx" ] || return 0
  before=$(load)
  "$fireworkx" -root >/dev/null 2>&1 &
  program_pid=$!
  sleep 1
  kill -0 "$program_pid" 2>/dev/null || { echo "bench-renderer: fireworkx ended early" >&2; program_pid=; return; }
  sample "$program_pid"
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  printf '%-9s %-9s program  %5.1f%%  X %5.1f%%  load %s-%s\n' fireworkx "$size" "$(share "$p_ticks")" \
    "$(share "$x_ticks")" "$before" "$(load)"
}

work=$(mktemp -d /tmp/kivo-bench-renderer.XXXXXX)
trap 'cleanup; rm -rf "$work"' EXIT
echo "bench-renderer: ${seconds}s each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in $sizes; do
  w=${size%x*} h=${size#*x}
  # The snapshot as the screen saver leaves it: the screen plus a 10 px margin.
  convert -size "$((w + 10))x$((h + 10))" gradient:'#1d4f7a-#7fb3d5' \
    -fill '#d8d8d8' -draw "rectangle $((w / 8)),$((h / 7)) $((w * 5 / 8)),$((h * 5 / 7))" \
    -fill '#2a4d8f' -draw "rectangle $((w / 8)),$((h / 7)) $((w * 5 / 8)),$((h / 7 + 30))" \
    -fill '#303038' -draw "rectangle 0,$((h - 40)) $((w + 10)),$((h + 10))" \
    -type TrueColor BMP3:"$work/desktop.bmp"
  kivo_wine_up "$build" "${size}x24" || exit 1
  for run in $runs; do
    case $run in
      damage) renderer damage default "$settings_line" "$size" ;;
      whole) renderer whole whole "$settings_line" "$size" ;;
      merged | blits) renderer "$run" "$run" "$settings_line" "$size" ;;
      before) exe=${KIVO_BENCH_BEFORE:?KIVO_BENCH_BEFORE names the build to compare} renderer before default "$settings_line" "$size" ;;
      r[0-9]*) KIVO_RENDERER_REGION_RECTS=${run#r} renderer "$run" default "$settings_line" "$size" ;;
      shake) renderer shake default "$shake_line" "$size" ;;
      c[0-9]*) renderer "$run" "${run#c}" "$settings_line" "$size" ;;
      clock) clock "$size" ;;
      puts) puts "$size" ;;
      fireworkx) reference "$size" ;;
      *) echo "bench-renderer: unknown run $run" >&2 ;;
    esac
  done
  kivo_wine_down
done
echo "goals: renderer <= 10% (1920x1080) / 20% (3840x2160) of a core, X server <= 5% / 10%,"
echo "       frames 60 a second +-0.5%, p95 interval <= 17.5 ms, peak working set <= four frames + 20 MB"
