#!/usr/bin/env bash
# Benchmarks Kivocom.exe on two monitors (1920x1080 primary + 1280x1024 beside it)
# against one monitor (1920x1080) in the same run, on the display and Wine prefix of
# scripts/monitors-env.sh, with the benchmark's settings line (scripts/show-line.sh)
# over a desktop per monitor. For each it prints, from /proc, the CPU of the renderer,
# the X server and the wineserver as shares of one core over N seconds after a second
# of warm-up, the cost the second monitor adds, and from the renderer's diagnostic
# file its frames, the share of the frame it sent and its peak working set beside the
# budget of four frame-sized buffers per monitor plus 20 MB. Prints figures; asserts
# nothing about timings. The second monitor's cost should follow what moves on it
# (its comets), not its area: a third run makes the second monitor 1920x1080 (1.58
# times the area of 1280x1024, the same comets).
#
# Usage: scripts/bench-monitors.sh [seconds (10)]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is.
set -euo pipefail
seconds=${1:-10}
# shellcheck source=scripts/show-line.sh
source "$(dirname "$0")/show-line.sh"
settings_line=${KIVO_BENCH_LINE:-$kivo_show_line}

# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
build=$(kivo_abs_dir "${KIVO_BENCH_BUILD:-$root/build/windows}")
if [ "${KIVO_BENCH_NO_BUILD:-0}" != 1 ]; then
  bash "$root/scripts/deps.sh"
  kivo_build_windows "$build" bench-monitors kivocom
fi
[ -f "$build/bin/Kivocom.exe" ] || { echo "bench-monitors: no $build/bin/Kivocom.exe" >&2; exit 1; }
for tool in xdotool convert display; do
  command -v "$tool" >/dev/null || { echo "bench-monitors: $tool is needed" >&2; exit 1; }
done
# shellcheck source=scripts/monitors-env.sh
source "$root/scripts/monitors-env.sh"

work=$(mktemp -d /tmp/kivo-bench-monitors.XXXXXX)
program_pid=
cleanup() {
  if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
    kill "$program_pid" 2>/dev/null || true
  fi
  kivo_monitors_down
  rm -rf "$work"
}
trap cleanup EXIT


# A desktop picture of WxH in colour scheme $3 (two gradients and two windows).
desktop() {
  local w=$1 h=$2 from=$3 to=$4 out=$5
  convert -size "${w}x${h}" gradient:"$from-$to" \
    -fill '#d8d8d8' -draw "rectangle $((w / 8)),$((h / 7)) $((w * 5 / 8)),$((h * 5 / 7))" \
    -fill '#2a4d8f' -draw "rectangle $((w / 8)),$((h / 7)) $((w * 5 / 8)),$((h / 7 + 30))" \
    -fill '#303038' -draw "rectangle 0,$((h - 40)) $w,$h" -type TrueColor "$out"
}
desktop 1930 1090 '#1d4f7a' '#7fb3d5' BMP3:"$work/primary.bmp"
desktop 1280 1024 '#6a2c70' '#f08a5d' "$work/second.png"
desktop 1920 1080 '#6a2c70' '#f08a5d' "$work/second-wide.png"
# The X screen as the session finds it: the primary's desktop at the left, the second
# monitor's beside it. The primary's snapshot is where the screen saver leaves it.
convert -size 3840x1080 xc:black "$work/primary.bmp" -geometry +0+0 -composite \
  "$work/second.png" -geometry +1920+0 -composite -type TrueColor "$work/root.png"
convert -size 3840x1080 xc:black "$work/primary.bmp" -geometry +0+0 -composite \
  "$work/second-wide.png" -geometry +1920+0 -composite -type TrueColor "$work/root-wide.png"

kivo_monitors_up "$build" || exit 1
echo "bench-monitors: ${seconds}s each, $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A cpu_renderer cpu_x
for layout in one side wide; do
  kivo_monitors_layout "$layout" || exit 1
  root_png=$work/root.png
  [ "$layout" != wide ] || root_png=$work/root-wide.png
  display -window root "$root_png" 2>/dev/null || true
  install="$WINEPREFIX/drive_c/kivo-bench-monitors"
  rm -rf "$install"
  mkdir -p "$install"
  cp "$build/bin/Kivocom.exe" "$install/"
  cp "$work/primary.bmp" "$install/$kivo_snapshot_file"
  printf '%s\r\n' "$settings_line" >"$install/$kivo_settings_file"
  xdotool mousemove 300 200
  (cd "$WINEPREFIX/drive_c" &&
    KIVO_RENDERER_STATS='C:\kivo-bench-monitors\stats.txt' \
      exec wine 'C:\kivo-bench-monitors\Kivocom.exe' >/dev/null 2>&1 </dev/null) &
  program_pid=$!
  for ((i = 0; i < 300; i++)); do
    xdotool search --name '^Kivocom$' >/dev/null 2>&1 && break
    kill -0 "$program_pid" 2>/dev/null || { echo "bench-monitors: the renderer ended early" >&2; exit 1; }
    sleep 0.1
  done
  sleep 1  # start-up and the first whole frames are not what is measured
  p0=$(cpu_ticks "$program_pid") x0=$(cpu_ticks "$KIVO_XVFB_PID") w0=$(cpu_ticks "$KIVO_WINESERVER_PID")
  t0=$(date +%s%N) l0=$(cut -d' ' -f1 /proc/loadavg)
  sleep "$seconds"
  p_ticks=$(($(cpu_ticks "$program_pid") - p0)) x_ticks=$(($(cpu_ticks "$KIVO_XVFB_PID") - x0))
  w_ticks=$(($(cpu_ticks "$KIVO_WINESERVER_PID") - w0)) wall_ns=$(($(date +%s%N) - t0))
  if [ "$layout" = side ]; then
    # A screenshot of the two monitors, for the README, while the show runs.
    import -window root "$work/two-monitors-full.png" 2>/dev/null || true
  fi
  xdotool key space
  status=0
  wait "$program_pid" || status=$?
  program_pid=
  cpu_renderer[$layout]=$(share "$p_ticks")
  cpu_x[$layout]=$(share "$x_ticks")
  [ -f "$install/stats.txt" ] || { echo "bench-monitors: $layout: no diagnostic file (exit code $status)" >&2; continue; }
  tr -d '\r' <"$install/stats.txt" >"$work/$layout.txt"
  # Four frame-sized buffers (32-bit pixels) per monitor, plus 20 MB.
  case $layout in
    one) frames_kb=$((1920 * 1080 * 4 / 1024)) ;;
    wide) frames_kb=$((2 * 1920 * 1080 * 4 / 1024)) ;;
    *) frames_kb=$(((1920 * 1080 + 1280 * 1024) * 4 / 1024)) ;;
  esac
  awk -F= -v layout="$layout" -v p="${cpu_renderer[$layout]}" -v x="${cpu_x[$layout]}" \
    -v ws="$(share "$w_ticks")" -v l0="$l0" -v l1="$(cut -d' ' -f1 /proc/loadavg)" \
    -v frames_kb="$frames_kb" -v status="$status" '
    { v[$1] = $2 }
    END {
      limit_kb = 4 * frames_kb + 20 * 1024
      printf "%-5s screens %s  renderer %5.1f%%  X %5.1f%%  wineserver %4.1f%%  load %s-%s\n",
        layout, v["screens"] == "" ? "?" : v["screens"], p, x, ws, l0, l1
      printf "      frames %d in %.2f s, p95 %.1f ms; sent %.0f%% of the frame; snapshot %s; covered after %s ms\n",
        v["frames"], v["loop_ms"] / 1000, v["p95_interval_ms"], 100 * v["present_sent_share"], v["bg"],
        v["covered_ms"] == "" ? "?" : v["covered_ms"]
      printf "      peak working set %.1f MB (four frames a monitor + 20 MB: %.1f MB)%s\n",
        v["peak_working_set_kb"] / 1024, limit_kb / 1024, status != 0 ? "  exit code " status : ""
    }' "$work/$layout.txt"
  rm -rf "$install"
done
awk -v r1="${cpu_renderer[one]:-0}" -v r2="${cpu_renderer[side]:-0}" -v x1="${cpu_x[one]:-0}" \
  -v x2="${cpu_x[side]:-0}" -v r3="${cpu_renderer[wide]:-0}" -v x3="${cpu_x[wide]:-0}" 'BEGIN {
  printf "second monitor (1280x1024, %.0f%% of the first one'"'"'s area) adds: renderer %+.1f points, X %+.1f points of a core\n",
    100 * 1280 * 1024 / (1920 * 1080), r2 - r1, x2 - x1
  printf "second monitor (1920x1080, 1.58 times that area, the same comets) adds: renderer %+.1f points, X %+.1f points\n",
    r3 - r1, x3 - x1 }'
if [ -f "$work/two-monitors-full.png" ] && [ -n "${KIVO_BENCH_SCREENSHOT:-}" ]; then
  # Scaled down for the README: the 3200x1080 of both monitors.
  convert "$work/two-monitors-full.png" -crop 3200x1080+0+0 +repage -resize 800x \
    -colors 128 -strip "$KIVO_BENCH_SCREENSHOT"
  echo "bench-monitors: screenshot saved to $KIVO_BENCH_SCREENSHOT"
fi
