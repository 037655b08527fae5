# shellcheck shell=bash
# A display whose monitors come and go while programs run, and a 64-bit Wine prefix of
# its own, for the renderer's monitor-change tests. Source this file, then:
#
#     kivo_randr_up build/windows64     # Xorg (dummy driver), prefix build/windows64/wineprefix64-randr
#     trap kivo_randr_down EXIT
#     ctest --test-dir build/windows64 -L randr
#
# Xvfb's monitors (xrandr --setmonitor) reach Wine only through Xinerama, read once
# when the wineserver starts: a change while a program runs never shows. The dummy
# driver's monitors are RandR outputs, which Wine follows as they change. The 64-bit
# prefix, because its desktop process (which follows them) is 64-bit and Debian's
# Wine finds the 64-bit libXrandr; the 32-bit one is not installed.
#
# The layout: DUMMY0 1920x1080 at (0,0), the primary, and DUMMY1 1280x1024 beside it
# at the right. The tests switch DUMMY1 off and on with the commands in
# KIVO_TEST_MONITOR_OFF and KIVO_TEST_MONITOR_ON.

# shellcheck source=scripts/wine-env.sh
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

# The two monitors, set before Wine first reads them: the mode that Wine keeps as each
# monitor's own (the one a program's forced mode goes back to) is the one it finds.
kivo__randr_layout() {
  # DUMMY1 starts disconnected, without modes of its own.
  xrandr --addmode DUMMY1 1280x1024 >/dev/null 2>&1 || true
  xrandr --output DUMMY0 --mode 1920x1080 --pos 0x0 --primary \
    --output DUMMY1 --mode 1280x1024 --pos 1920x0 >/dev/null || return 1
  # A query probes the outputs: until then the server's current configuration, which
  # is what Wine reads, still has DUMMY1 as it was at the start.
  xrandr >/dev/null
}

kivo_randr_up() {
  local build=${1:?usage: kivo_randr_up <build-dir>}
  build=$(cd "$build" && pwd) || return 1
  if ! command -v xrandr >/dev/null 2>&1; then
    kivo__say "xrandr is missing (package x11-xserver-utils)"
    return 1
  fi
  KIVO_OWN_DISPLAY=1 KIVO_XORG_DUMMY=1 KIVO_XVFB_ARGS=-noreset KIVO_WINE_ARCH=win64 \
    KIVO_DISPLAY_SETUP=kivo__randr_layout KIVO_WINEPREFIX="$build/wineprefix64-randr" \
    kivo_wine_up "$build" || return 1
  local xrandr
  xrandr=$(command -v xrandr)
  export KIVO_TEST_MONITOR_OFF="$xrandr --output DUMMY1 --off"
  export KIVO_TEST_MONITOR_ON="$xrandr --output DUMMY1 --mode 1280x1024 --pos 1920x0"
  export KIVO_TEST_MONITORS='0,0,1920,1080;1920,0,3200,1024'
}

kivo_randr_down() {
  kivo_wine_down
}
