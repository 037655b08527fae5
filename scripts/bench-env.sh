# shellcheck shell=bash
# The preamble every benchmark script shares. Source it after `set -euo pipefail`:
#
#     source "$(dirname "$0")/bench-env.sh"
#     kivo_bench_windows bench-saver 1920x1080x24 kivo_scr saver_bench bench_renderer
#
# It sets $root (the repository, also the working directory) and brings in the
# shared build step (build-env.sh). Then one of:
#
# kivo_bench_windows <who> <screen WxHxD> [targets...]: the Windows build tree in
#   $build (KIVO_BENCH_BUILD, default build/windows), built with the targets
#   unless KIVO_BENCH_NO_BUILD=1 (then used as it is); Wine up on a display of
#   its own, brought down when the script exits (a script with a trap of its own
#   calls kivo_wine_down from it).
# kivo_bench_native [targets...]: an optimised native tree without sanitizers in
#   $build (build/bench), with the targets built.
#
# CPU shares from /proc: cpu_ticks <pid> is a process's utime + stime in clock ticks
# (0 once it is gone); share <ticks> is that as a percentage of one core over
# $wall_ns nanoseconds.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 1
# shellcheck source=scripts/build-env.sh
source "$root/scripts/build-env.sh"

kivo_bench_windows() {
  local who=$1 screen=$2
  shift 2
  build=$(kivo_abs_dir "${KIVO_BENCH_BUILD:-$root/build/windows}")
  if [ "${KIVO_BENCH_NO_BUILD:-0}" != 1 ]; then
    bash "$root/scripts/deps.sh"
    kivo_build_windows "$build" "$who" "$@"
  fi
  # shellcheck source=scripts/wine-env.sh
  source "$root/scripts/wine-env.sh"
  export KIVO_OWN_DISPLAY=1
  kivo_wine_up "$build" "$screen"
  trap kivo_wine_down EXIT
}

kivo_bench_native() {
  build=$root/build/bench
  bash "$root/scripts/deps.sh"
  kivo_build "$build" bench -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF -DKIVO_BENCH=ON -- "$@"
}

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {
  if [ -n "${1:-}" ] && [ -r "/proc/$1/stat" ]; then
    awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0
  else
    echo 0
  fi
}
share() { awk -v t="$1" -v hz="$ticks_per_second" -v ns="$wall_ns" 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'; }
