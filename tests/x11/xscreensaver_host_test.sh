#!/usr/bin/env bash
# kivo-comets under the real host: Debian's xscreensaver daemon, in an Xvfb of
# its own, configured to run only kivo-comets over the desktop (no fading, no
# locking, no splash, grabDesktopImages on), with a test desktop picture on the
# root window.
#   -activate:   the screen shows comets over the desktop picture (lit pixels
#                the picture does not have, most of it still the picture, so the
#                desktop came from xscreensaver's screenshot); the time is
#                printed, and the 10 s limit only spares a loaded machine;
#   -deactivate: within 1 s the hack has ended and left no shared memory;
#   and with grabDesktopImages turned off, comets in a night sky instead.
# xscreensaver refuses to launch hacks as root: as root the daemon runs under
# an unprivileged account made for this test when it is missing.
# Usage: xscreensaver_host_test.sh HACK PROBE PICGEN OUTPUT_DIR
set -uo pipefail
hack=$(readlink -f "$1") probe=$(readlink -f "$2") picgen=$(readlink -f "$3") out=$4
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/x11/x11-test-lib.sh
source "$here/x11-test-lib.sh"
test_user=kivo-x11-test
# The hack as the settings program shows it: the programs line names it by
# the XML's label, as kivo-comets-install writes it.
xml=$here/../../renderer/x11/kivo-comets.xml
label=$(sed -n 's/.*<screensaver name="kivo-comets" _label="\([^"]*\)".*/\1/p' "$xml")

for tool in Xvfb xdpyinfo xscreensaver xscreensaver-command ipcs pgrep; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

# On failure: what the screen showed and what the daemon said, beside the build;
# the account the daemon runs under; the work folder.
kx_daemon_setup x11-host
KX_XVFB_PID=

daemon_pids() { kx_live_pids "$user" xscreensaver; }
cleanup() {
  if [ -n "${KX_DISPLAY:-}" ]; then
    as_user env HOME="$home" DISPLAY="$KX_DISPLAY" xscreensaver-command -exit >/dev/null 2>&1
    for ((i = 0; i < 50; i++)); do
      [ -z "$(DISPLAY=$KX_DISPLAY daemon_pids 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  kx_stop_pid "$KX_XVFB_PID"
  rm -rf "$work"
}
trap cleanup EXIT

[ -n "$label" ] || fail "no label in $xml"
"$picgen" --desktop 1024 768 "$work/desktop.bmp" || fail "picgen could not draw the desktop"
kx_start_xvfb 1024x768x24 || fail "no Xvfb"
export DISPLAY=$KX_DISPLAY
"$probe" set-root "$work/desktop.bmp" || fail "could not set the desktop picture"

kx_start_daemon
[ -z "$(kx_live_pids "$user" kivo-comets)" ] || fail "the hack runs before -activate"
before=$(kx_segments_of_user "$user")
"$probe" wait-desktop "$work/desktop.bmp" 5000 || fail "the desktop picture is not on the screen"

as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -activate >/dev/null ||
  fail "xscreensaver-command -activate failed"
if ! "$probe" wait-comets "$work/desktop.bmp" 10000 200; then
  fail "no comets over the desktop within 10 s of -activate"
fi
hack_pid=$(kx_live_pids "$user" kivo-comets | head -n 1)
[ -n "$hack_pid" ] || fail "no kivo-comets process while the screen is saved"
grep -E 'kivo-comets: window 0x[0-9a-f]+ 1024x768, MIT-SHM, desktop 1024x768' "$log" ||
  fail "the hack did not draw over xscreensaver's screenshot with MIT-SHM"
# The picture for the README, when asked for.
if [ -n "${KIVO_X11_SCREENSHOT:-}" ] && command -v import >/dev/null; then
  sleep "${KIVO_X11_SCREENSHOT_AFTER:-3}"
  import -window root "$KIVO_X11_SCREENSHOT" && echo "screenshot: $KIVO_X11_SCREENSHOT"
fi
mkdir -p "$out" && import -window root "$out/x11-xscreensaver-host.png" 2>/dev/null || true

as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -deactivate >/dev/null ||
  fail "xscreensaver-command -deactivate failed"
end=$(kx_wait_gone "$hack_pid" 1000) || fail "the hack still runs 1 s after -deactivate"
echo "hack ended $((end / 1000)) ms after -deactivate returned"
after=$(kx_segments_of_user "$user")
[ "$after" = "$before" ] || { ipcs -m; fail "shared memory left behind: $after"; }

# With grabDesktopImages off the hack must not show the desktop, although
# xscreensaver still leaves its screenshot on the window.
sed -i 's/^grabDesktopImages:.*/grabDesktopImages:\tFalse/' "$home/.xscreensaver"
as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -activate >/dev/null ||
  fail "the second -activate failed"
"$probe" wait-night "$work/desktop.bmp" 10000 200 ||
  fail "with grabDesktopImages off, no comets in a night sky within 10 s"
grep -q 'night backdrop (grabDesktopImages is off)' "$log" ||
  fail "the hack did not say it left the desktop out"
hack_pid=$(kx_live_pids "$user" kivo-comets | head -n 1)
as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -deactivate >/dev/null
kx_wait_gone "$hack_pid" 1000 >/dev/null || fail "the second hack still runs 1 s after -deactivate"
[ "$(kx_segments_of_user "$user")" = "$before" ] || fail "shared memory left behind the second hack"

grep -E 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error' "$log" && fail "a sanitizer reported"
cp "$log" "$out/x11-host-pass.log"; echo PASS
