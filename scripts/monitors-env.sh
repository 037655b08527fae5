# shellcheck shell=bash
# A display with several monitors, and a Wine prefix of its own that sees them, for
# the multi-monitor tests and benchmark. Source this file, then:
#
#     kivo_monitors_up build/windows          # Xvfb, prefix build/windows/wineprefix-monitors
#     trap kivo_monitors_down EXIT
#     kivo_monitors_layout side               # sets KIVO_TEST_MONITORS for the tests
#     ctest --test-dir build/windows -L monitors
#     kivo_monitors_layout primary-right ...
#
# One Xvfb (with -noreset: without it the monitors vanish when xrandr disconnects)
# serves every layout: its screen holds the widest one, and `xrandr --setmonitor`
# cuts it into monitors. Wine reads them through Xinerama (the prefix has
# UseXRandR=N; RandR would report one output the size of the screen) and only when
# its wineserver starts, so each layout restarts the wineserver. Wine moves the
# primary monitor to (0,0): a primary set to the right puts the other at negative x.
#
# Layouts (X monitors; the rectangles Wine reports, primary first, go to
# KIVO_TEST_MONITORS as "l,t,r,b;l,t,r,b"):
#   side           1920x1080 primary at the left, 1280x1024 beside it at the right
#   primary-right  the same two, the primary at the right (the other at x = -1280)
#   gap            1920x1080 primary, 1280x1024 at 100 px to its right and 56 px down
#   one            1920x1080 alone (the one-monitor reference of the benchmark)
#   wide           1920x1080 primary, another 1920x1080 beside it (the benchmark's
#                  larger second monitor)

# shellcheck source=scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# Wide and tall enough for every layout.
kivo__monitors_screen=3840x1080x24

# kivo_monitors_up <build-dir>: the display and the prefix, booted, with the
# primary monitor alone until a layout is chosen.
kivo_monitors_up() {
  local build=${1:?usage: kivo_monitors_up <build-dir>}
  build=$(cd "$build" && pwd) || return 1
  KIVO_OWN_DISPLAY=1 KIVO_WINEPREFIX="$build/wineprefix-monitors" KIVO_XVFB_ARGS=-noreset \
    kivo_wine_up "$build" "$kivo__monitors_screen" || return 1
  if ! command -v xrandr >/dev/null 2>&1; then
    kivo__say "xrandr is missing (package x11-xserver-utils)"
    return 1
  fi
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v UseXRandR /d N /f >/dev/null 2>&1 || return 1
  # The registry reaches the disk when the server writes it out, at the latest when
  # it ends: each layout restarts it anyway.
}

# Replaces the X monitors with "name WxH+X+Y" pairs (the first is the primary).
kivo__set_monitors() {
  local name
  for name in $(xrandr --listmonitors 2>/dev/null | awk 'NR > 1 { sub(/^[*+]*/, "", $2); print $2 }'); do
    [ "$name" = screen ] || xrandr --delmonitor "$name" >/dev/null 2>&1 || true
  done
  local first=1 geometry w h rest
  while [ $# -ge 2 ]; do
    name=$1 geometry=$2
    shift 2
    w=${geometry%%x*} rest=${geometry#*x} h=${rest%%+*} rest=${rest#*+}
    # Physical size at 96 DPI, so that every monitor reports the same density.
    local size="$w/$((w * 254 / 960))x$h/$((h * 254 / 960))+${rest%%+*}+${rest#*+}"
    if [ "$first" = 1 ]; then
      xrandr --setmonitor "*$name" "$size" screen >/dev/null || return 1
      first=0
    else
      xrandr --setmonitor "$name" "$size" none >/dev/null || return 1
    fi
  done
}

# Ends the wineserver (and every Wine program of the prefix) and starts a new
# one with its desktop process, which reads the monitors afresh.
kivo__restart_wineserver() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "${KIVO_WINESERVER_PID:-}" ]; then
    kivo__wait_gone "$KIVO_WINESERVER_PID" 100 || kivo__stop_pid "$KIVO_WINESERVER_PID" 20
  fi
  wineserver -w >/dev/null 2>&1 || true
  kivo__background wineserver -f -p
  KIVO_WINESERVER_PID=$KIVO__BG_PID
  wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 || true
}

# kivo_monitors_layout <layout>: sets the monitors, restarts the wineserver, and
# exports KIVO_TEST_MONITORS with what Wine should now report.
kivo_monitors_layout() {
  case ${1:-} in
    side)
      kivo__set_monitors L 1920x1080+0+0 R 1280x1024+1920+0 || return 1
      export KIVO_TEST_MONITORS='0,0,1920,1080;1920,0,3200,1024' ;;
    primary-right)
      kivo__set_monitors P 1920x1080+1280+0 O 1280x1024+0+0 || return 1
      export KIVO_TEST_MONITORS='0,0,1920,1080;-1280,0,0,1024' ;;
    gap)
      kivo__set_monitors L 1920x1080+0+0 R 1280x1024+2020+56 || return 1
      export KIVO_TEST_MONITORS='0,0,1920,1080;2020,56,3300,1080' ;;
    one)
      kivo__set_monitors L 1920x1080+0+0 || return 1
      export KIVO_TEST_MONITORS='0,0,1920,1080' ;;
    wide)
      kivo__set_monitors L 1920x1080+0+0 R 1920x1080+1920+0 || return 1
      export KIVO_TEST_MONITORS='0,0,1920,1080;1920,0,3840,1080' ;;
    *)
      kivo__say "unknown monitor layout '${1:-}' (side, primary-right, gap, one, wide)"
      return 2 ;;
  esac
  kivo__restart_wineserver
}

kivo_monitors_down() {
  kivo_wine_down
}
