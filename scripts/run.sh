#!/usr/bin/env bash
# Runs the product under Wine: builds it, installs it into a Wine prefix of its
# own the way a user's install does, and starts "Kivo Duvizu2.scr".
# Usage: scripts/run.sh [arguments]      (default /S: a screen-saver session)
# With no X display it runs under an Xvfb of its own, puts picgen's test desktop
# on it as its background (the snapshot takes what the screen shows, so the show
# plays over a desktop as it would for a user), saves a screenshot to
# build/run-screenshot.png after a few seconds, then ends the session the way a
# user does (a mouse move) and stops. On the user's own display it changes
# nothing there: it starts the program and waits for it.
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

# A fresh install's settings are one small comet: give this prefix's first run
# the benchmarks' livelier line instead. A settings file already there (the
# dialog's, or one from an earlier run) is left as it is.
# shellcheck source=scripts/show-line.sh
source scripts/show-line.sh
settings=$(winepath -u "C:\\Program Files\\Kivo Duvizu2\\$kivo_settings_file" 2>/dev/null)
if [ ! -e "$settings" ]; then
  printf '%s\r\n' "$kivo_show_line" >"$settings"
  echo "run: no settings yet in this prefix: wrote the benchmarks' line" \
    "($kivo_show_line, 20 comets) to $settings; the settings dialog (scripts/run.sh /c)" \
    "changes it" >&2
fi

# The installer puts the screen saver where the display settings look for screen savers;
# install-into-prefix.sh has checked that it is there.
scr=$(winepath -u 'C:\windows\system32\Kivo Duvizu2.scr' 2>/dev/null)

if ! kivo_wine_own_display; then
  echo "run: starting \"Kivo Duvizu2.scr\" ${args[*]} on your display $DISPLAY;" \
    "a session ends as a screen saver's does (a key, a click, a mouse move), the settings" \
    "dialog with its buttons; Ctrl+C here stops it" >&2
  wine "$scr" "${args[@]}"
  exit 0
fi

# A desktop to snapshot, drawn to the display's size and made its background.
# Nothing keeps running for it: the X server keeps the picture.
read -r width height < <(xdotool getdisplaygeometry)
kivo_build "$root/build/picgen" run -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF \
  -DKIVO_BENCH=OFF -- picgen
desktop=$root/build/run-desktop.bmp
"$root/build/picgen/bin/picgen" --desktop "$width" "$height" "$desktop"
# ImageMagick's display exits with 1 here even when it has set the background.
display -window root "$desktop" 2>/dev/null || true
seconds=${KIVO_RUN_SECONDS:-6}
echo "run: started an X server of its own, display $DISPLAY (Xvfb, pid $KIVO_XVFB_PID," \
  "${width}x${height}), with picgen's test desktop as its background" >&2

wine "$scr" "${args[@]}" >/dev/null 2>&1 &
pid=$!
echo "run: started \"Kivo Duvizu2.scr\" ${args[*]} there (pid $pid); after $seconds s it" \
  "saves a screenshot, ends the session with a mouse move and stops the X server and" \
  "Wine; Ctrl+C stops them all sooner" >&2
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
