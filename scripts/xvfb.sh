# shellcheck shell=bash
# Starts an Xvfb of one's own and lets the server pick a free display number
# (-displayfd): a number found free by looking at lock files can be taken by
# another process before the server gets it. Source this file, then:
#
#     kivo_xvfb_start -screen 0 1024x768x24 [more Xvfb arguments...] || exit 1
#     export DISPLAY=$KIVO_XVFB_DISPLAY    # ":N"; the server's pid: $KIVO_XVFB_STARTED_PID
#     ...
#     kill "$KIVO_XVFB_STARTED_PID"
#
# The arguments go to Xvfb as they are (screen size, -noreset, extensions...);
# -nolisten tcp is always given. The server has answered once the function
# returns. KIVO_XVFB_TIMEOUT (seconds, default 30) bounds the wait for it.
#
# kivo_xorg_dummy_start <work dir> [more Xorg arguments...] does the same for an
# Xorg with the dummy video driver (packages xserver-xorg-core and
# xserver-xorg-video-dummy), whose monitors are RandR outputs DUMMY0..DUMMY15 that
# xrandr switches on and off; its configuration and log go to the work dir. It
# runs as root (an Xorg takes a configuration file by full path only from root).

kivo_xvfb_start() {
  kivo__x_start Xvfb "$@"
}

kivo_xorg_dummy_start() {
  local dir=${1:?usage: kivo_xorg_dummy_start <work dir> [Xorg arguments...]}
  shift
  if ! command -v Xorg >/dev/null 2>&1 || [ ! -e /usr/lib/xorg/modules/drivers/dummy_drv.so ]; then
    echo "xvfb: Xorg's dummy driver is not installed (xserver-xorg-core, xserver-xorg-video-dummy)" >&2
    return 1
  fi
  mkdir -p "$dir" || return 1
  # Room for the widest layout; the driver makes its outputs' modes from the
  # monitor's sync ranges.
  cat >"$dir/xorg-dummy.conf" <<'CONF' || return 1
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2160
  EndSubSection
EndSection
CONF
  kivo__x_start Xorg -config "$dir/xorg-dummy.conf" -logfile "$dir/xorg-dummy.log" \
    -novtswitch -sharevts "$@"
}

# kivo__x_start <server> [arguments...]
kivo__x_start() {
  local server=$1
  shift
  KIVO_XVFB_DISPLAY=
  # shellcheck disable=SC2034  # for the caller
  KIVO_XVFB_STARTED_PID=
  if ! command -v "$server" >/dev/null 2>&1; then
    echo "xvfb: $server is not installed" >&2
    return 1
  fi
  local out pid number="" i tenths=$((${KIVO_XVFB_TIMEOUT:-30} * 10))
  out=$(mktemp "${TMPDIR:-/tmp}/kivo-xvfb.XXXXXX") || return 1
  # The server writes the number it took, and a newline, to fd 3 once it
  # accepts connections.
  { "$server" -displayfd 3 -nolisten tcp "$@" 3>"$out" >/dev/null 2>&1 & } 2>/dev/null
  pid=$!
  disown "$pid" 2>/dev/null || true
  for ((i = 0; i < tenths; i++)); do
    if [ "$(wc -l <"$out")" -ge 1 ]; then
      number=$(head -n 1 "$out")
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$out"
  if ! [[ $number =~ ^[0-9]+$ ]]; then
    echo "xvfb: $server $* did not start (no display number within ${KIVO_XVFB_TIMEOUT:-30} s)" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  # shellcheck disable=SC2034  # for the caller
  KIVO_XVFB_DISPLAY=":$number"
  # shellcheck disable=SC2034
  KIVO_XVFB_STARTED_PID=$pid
}
