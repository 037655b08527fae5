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

kivo_xvfb_start() {
  KIVO_XVFB_DISPLAY=
  # shellcheck disable=SC2034  # for the caller
  KIVO_XVFB_STARTED_PID=
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "xvfb: Xvfb is not installed" >&2
    return 1
  fi
  local out pid number="" i tenths=$((${KIVO_XVFB_TIMEOUT:-30} * 10))
  out=$(mktemp "${TMPDIR:-/tmp}/kivo-xvfb.XXXXXX") || return 1
  # The server writes the number it took, and a newline, to fd 3 once it
  # accepts connections.
  { Xvfb -displayfd 3 -nolisten tcp "$@" 3>"$out" >/dev/null 2>&1 & } 2>/dev/null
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
    echo "xvfb: Xvfb $* did not start (no display number within ${KIVO_XVFB_TIMEOUT:-30} s)" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  # shellcheck disable=SC2034  # for the caller
  KIVO_XVFB_DISPLAY=":$number"
  # shellcheck disable=SC2034
  KIVO_XVFB_STARTED_PID=$pid
}
