#!/usr/bin/env bash
# Benchmarks Kivocom.exe, the comet renderer, as a whole process under Wine on a
# 1920x1080 display of its own: one show of about 10 s with lively settings
# (12 comets, fires, marks, screen shake, sound on) over a desktop snapshot,
# ended by a key. Prints what the renderer's diagnostic file reports (frames,
# frame intervals, CPU time) and the X server's CPU time beside it, with the
# goals: frames = seconds x refresh rate +/- 0.5%, 95th-percentile interval
# <= 18 ms at 60 Hz, renderer CPU <= 25% of one core.
#
# Usage: scripts/bench-renderer.sh [seconds (10)]
# KIVO_BENCH_BUILD=<dir> picks the Windows build tree (default build/windows);
# KIVO_BENCH_NO_BUILD=1 uses it as it is, without configuring or building.
set -euo pipefail
seconds=${1:-10}
# shellcheck source=scripts/bench-env.sh
source "$(dirname "$0")/bench-env.sh"
kivo_bench_windows bench-renderer 1920x1080x24 kivocom
[ -f "$build/bin/Kivocom.exe" ] || { echo "bench-renderer: no $build/bin/Kivocom.exe" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "bench-renderer: xdotool is needed" >&2; exit 1; }
command -v convert >/dev/null || { echo "bench-renderer: ImageMagick is needed" >&2; exit 1; }
renderer_pid=
cleanup() {
  if [ -n "$renderer_pid" ] && kill -0 "$renderer_pid" 2>/dev/null; then
    kill "$renderer_pid" 2>/dev/null || true
  fi
  kivo_wine_down
}
trap cleanup EXIT

# An install folder of its own inside the prefix, with a snapshot as the
# screen saver would leave it (the screen plus a 10 px margin) and settings.
install="$WINEPREFIX/drive_c/kivo-bench-renderer"
rm -rf "$install"
mkdir -p "$install"
cp "$build/bin/Kivocom.exe" "$install/"
convert -size 1930x1090 gradient:'#1d4f7a-#7fb3d5' \
  -fill '#d8d8d8' -draw 'rectangle 240,160 1200,760' \
  -fill '#2a4d8f' -draw 'rectangle 240,160 1200,190' \
  -fill '#303038' -draw 'rectangle 0,1040 1930,1090' \
  -type TrueColor BMP3:"$install/BG.BMP"
printf '12,255,160,40,30,8,1,1,5,0,3,0,255,220,120,1,0,-1\r\n' >"$install/dovuvo.dat"
stats="$install/stats.txt"

xserver_ticks() {  # utime + stime of the X server, in clock ticks
  if [ -n "${KIVO_XVFB_PID:-}" ] && [ -r "/proc/$KIVO_XVFB_PID/stat" ]; then
    awk '{print $14 + $15}' "/proc/$KIVO_XVFB_PID/stat"
  else
    echo 0
  fi
}

echo "bench-renderer: ${seconds}s show at 1920x1080 on $DISPLAY" >&2
x_before=$(xserver_ticks)
t_before=$(date +%s.%N)
# Started from another working directory, as the screen saver does.
(cd "$WINEPREFIX/drive_c" &&
  KIVO_RENDERER_STATS='C:\kivo-bench-renderer\stats.txt' \
    exec wine 'C:\kivo-bench-renderer\Kivocom.exe' >/dev/null 2>&1 </dev/null) &
renderer_pid=$!

# Its window is the X window named "Kivocom".
for ((i = 0; i < 300; i++)); do
  xdotool search --name '^Kivocom$' >/dev/null 2>&1 && break
  kill -0 "$renderer_pid" 2>/dev/null || { echo "bench-renderer: the renderer ended early" >&2; exit 1; }
  sleep 0.1
done
sleep "$seconds"
xdotool key space
status=0
wait "$renderer_pid" || status=$?
renderer_pid=
t_after=$(date +%s.%N)
x_after=$(xserver_ticks)

[ -f "$stats" ] || { echo "bench-renderer: no diagnostic file (exit code $status)" >&2; exit 1; }
tr -d '\r' <"$stats" >"$stats.unix"
awk -F= -v status="$status" -v xt=$((x_after - x_before)) -v hz_tck="$(getconf CLK_TCK)" \
  -v t0="$t_before" -v t1="$t_after" '
  { v[$1] = $2 }
  END {
    hz = v["refresh_hz"]; loop_s = v["loop_ms"] / 1000
    expected = loop_s * hz
    dev = expected > 0 ? 100 * (v["frames"] - expected) / expected : 0
    x_cpu_ms = 1000 * xt / hz_tck; wall = t1 - t0
    printf "exit code              %d\n", status
    printf "display                %sx%s at %s Hz, timer %s\n", v["width"], v["height"], hz, v["timer"]
    printf "show loop              %.3f s (start-up %.1f ms, teardown %.1f ms)\n", loop_s, v["startup_ms"], v["teardown_ms"]
    printf "frames shown           %d (expected %.1f: %+.2f%%; goal +/-0.5%%)  %s\n", v["frames"], expected, dev, (dev <= 0.5 && dev >= -0.5) ? "ok" : "MISSED"
    printf "missed deadlines       %d\n", v["missed_deadlines"]
    printf "frame interval         mean %.3f ms, p95 %.3f ms (goal <= 18), worst %.3f ms  %s\n", v["mean_interval_ms"], v["p95_interval_ms"], v["worst_interval_ms"], (v["p95_interval_ms"] <= 18) ? "ok" : "MISSED"
    printf "per frame              step+draw mean %.3f ms (p95 %.3f), present mean %.3f ms (p95 %.3f)\n", v["draw_mean_ms"], v["draw_p95_ms"], v["present_mean_ms"], v["present_p95_ms"]
    printf "renderer CPU           %.0f ms over %.3f s run = %.1f%% of one core (goal <= 25%%)  %s\n", v["cpu_ms"], v["run_ms"] / 1000, v["cpu_percent"], (v["cpu_percent"] <= 25) ? "ok" : "MISSED"
    printf "X server CPU           %.0f ms over %.3f s wall = %.1f%% of one core\n", x_cpu_ms, wall, 100 * x_cpu_ms / 1000 / wall
    printf "sound                  %s\n", v["sound"]
    printf "BG.BMP                 %s %s, deleted %s\n", v["bg"], v["bg_detail"], v["bg_deleted"]
    printf "settings               %s\n", v["settings"]
    printf "end reason             %s\n", v["end_reason"]
  }' "$stats.unix"
rm -rf "$install"
