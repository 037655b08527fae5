#!/usr/bin/env bash
# kivo-comets ends cleanly on SIGTERM at any moment of its drawing: a hundred
# times over, each run drawing on the root window of an Xvfb of its own, and
# a SIGTERM at a random moment after its first frame. Afterwards no shared-
# memory segment of any run is left, no run crashed or dumped core, and each
# ended on the signal. Prints how long the ends took.
# Usage: shutdown_test.sh HACK [RUNS (100)]
set -uo pipefail
hack=$(readlink -f "$1")
runs=${2:-100}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/x11/x11-test-lib.sh
source "$here/x11-test-lib.sh"

for tool in Xvfb xdpyinfo ipcs; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d /tmp/kivo-x11-shutdown.XXXXXX)
KX_XVFB_PID=
cleanup() {
  kx_stop_pid "$KX_XVFB_PID"
  rm -rf "$work"
}
trap cleanup EXIT
kx_start_xvfb 1024x768x24 || exit 1
export DISPLAY=$KX_DISPLAY
cd "$work" || exit 1
ulimit -c unlimited 2>/dev/null || true

failures=0
pids=()
times=()
for ((run = 1; run <= runs; run++)); do
  log="$work/run.log"
  : >"$log"
  "$hack" -root -verbose 2>"$log" &
  pid=$!
  pids+=("$pid")
  # Its first frame is on the screen once it says so.
  for ((i = 0; i < 200; i++)); do
    grep -q ': drawing$' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if ! grep -q ': drawing$' "$log"; then
    echo "run $run: the hack never drew"; cat "$log"
    failures=$((failures + 1))
    kx_stop_pid "$pid"
    continue
  fi
  # Somewhere in the next few frames: inside a draw, a present or a wait.
  sleep "0.0$((RANDOM % 60 + 10))"
  start=$(date +%s%N)
  kill -TERM "$pid"
  # Up to 5 s: a hang shows as a failure, not as a stuck test.
  for ((i = 0; i < 5000; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.001
  done
  end=$(date +%s%N)
  if kill -0 "$pid" 2>/dev/null; then
    echo "run $run: still running 5 s after SIGTERM"
    failures=$((failures + 1))
    kill -KILL "$pid" 2>/dev/null
  fi
  wait "$pid"
  status=$?
  times+=($(((end - start) / 1000)))
  # 143: ended by SIGTERM, as the sender expects; a crash would be 134 or 139.
  if [ "$status" != 143 ]; then
    echo "run $run: exit status $status, not 143 (SIGTERM)"; cat "$log"
    failures=$((failures + 1))
  fi
  if grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error' "$log"; then
    echo "run $run: a sanitizer reported"; cat "$log"
    failures=$((failures + 1))
  fi
done

left=$(kx_segments_of_pids "${pids[@]}")
if [ -n "$left" ]; then
  echo "shared-memory segments left behind: $left"
  ipcs -m -p
  failures=$((failures + 1))
fi
cores=$(find "$work" -maxdepth 1 -name 'core*' | wc -l)
if [ "$cores" != 0 ]; then
  echo "$cores core files"
  failures=$((failures + 1))
fi

sorted=$(printf '%s\n' "${times[@]}" | sort -n)
count=${#times[@]}
if [ "$count" -gt 0 ]; then
  median=$(sed -n "$(((count + 1) / 2))p" <<<"$sorted")
  p95=$(sed -n "$(((count * 95 + 99) / 100))p" <<<"$sorted")
  max=$(tail -n 1 <<<"$sorted")
  echo "SIGTERM to exit over $count runs: median $((median / 1000)).$(((median % 1000) / 100)) ms," \
    "p95 $((p95 / 1000)).$(((p95 % 1000) / 100)) ms, max $((max / 1000)).$(((max % 1000) / 100)) ms" \
    "(goal 50 ms; includes this script's 1 ms polling)"
fi
echo "runs: $runs, failures: $failures"
[ "$failures" = 0 ]
