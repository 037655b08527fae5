#!/usr/bin/env bash
# Runs the product under Wine: builds it, installs it into a Wine prefix of its
# own the way a user's install does, and starts "Kivo Duvizu2.scr".
# Usage: scripts/run.sh [arguments]      (default /S: a screen-saver session)
# With no X display it runs under an Xvfb of its own, saves a screenshot to
# build/run-screenshot.png after a few seconds, then ends the session the way a
# user does (a mouse move) and stops.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(/S)

bash scripts/deps.sh
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh
build=$(kivo_abs_dir "$root/build/windows")
kivo_build_windows "$build" run

# shellcheck source=scripts/wine-env.sh
source scripts/wine-env.sh
kivo_wine_up "$build"
trap kivo_wine_down EXIT

bash scripts/install-into-prefix.sh "$build"

# The installer puts the screen saver where the display settings look for screen savers;
# install-into-prefix.sh has checked that it is there.
scr=$(winepath -u 'C:\windows\system32\Kivo Duvizu2.scr' 2>/dev/null)
echo "run: starting \"Kivo Duvizu2.scr\" ${args[*]}" >&2

if ! kivo_wine_own_display; then
  wine "$scr" "${args[@]}"
  exit 0
fi

wine "$scr" "${args[@]}" >/dev/null 2>&1 &
pid=$!
seconds=${KIVO_RUN_SECONDS:-6}
sleep "$seconds"
shot=$root/build/run-screenshot.png
import -window root "$shot" 2>/dev/null && echo "run: screenshot saved to $shot" >&2
# End the session as a user would: move the mouse (the renderer ends on it),
# and close whatever window is left.
xdotool mousemove 10 10 mousemove 400 300 >/dev/null 2>&1 || true
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  xdotool key --clearmodifiers Escape >/dev/null 2>&1 || true
  kill "$pid" 2>/dev/null || true
fi
wait "$pid" 2>/dev/null || true
echo "run: session ended" >&2
