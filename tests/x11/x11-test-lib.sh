# Shared by the xscreensaver hack's test scripts: an Xvfb of their own and
# the shared-memory segments a user or a process holds. Source it.

# shellcheck source=scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh"

# kx_start_xvfb WxHxD [more Xvfb arguments]: starts Xvfb on a display the
# server picks and sets KX_DISPLAY and KX_XVFB_PID.
kx_start_xvfb() {
  local screen=$1
  shift
  # -noreset: the desktop picture must survive its setter being the last client.
  kivo_xvfb_start -screen 0 "$screen" -noreset "$@" || return 1
  KX_DISPLAY=$KIVO_XVFB_DISPLAY
  KX_XVFB_PID=$KIVO_XVFB_STARTED_PID
}

# kx_daemon_setup NAME: what a test of the hack under the real xscreensaver daemon
# needs, with $hack, $out and $test_user set: fail (says why, saves the screen and the
# daemon's log as $out/NAME-failure.png and .log, exits 1); the account the daemon runs
# under, $user and as_user (the daemon launches no hacks as root, so as root an
# unprivileged account made for the tests); and a work folder $work with $home, the
# hack copied into $work/bin where that account can run it, and the log file $log.
kx_daemon_setup() {
  kx_name=$1
  fail() {
    echo "FAIL: $*"
    if [ -n "${KX_DISPLAY:-}" ] && command -v import >/dev/null; then
      mkdir -p "$out" && DISPLAY=$KX_DISPLAY import -window root "$out/$kx_name-failure.png" 2>/dev/null &&
        echo "screen: $out/$kx_name-failure.png"
    fi
    if [ -f "${log:-}" ]; then
      cp "$log" "$out/$kx_name-failure.log" 2>/dev/null
      echo "--- daemon log"
      tail -n 40 "$log"
    fi
    exit 1
  }
  if [ "$(id -u)" = 0 ]; then
    if ! id -u "$test_user" >/dev/null 2>&1; then
      useradd --create-home --shell /bin/sh --comment "kivo-comets tests" "$test_user" ||
        fail "could not create the account $test_user"
    fi
    user=$test_user
    as_user() { runuser -u "$user" -- "$@"; }
  else
    user=$(id -un)
    as_user() { "$@"; }
  fi
  work=$(mktemp -d "/tmp/kivo-$kx_name.XXXXXX") || fail "no work folder"
  chmod 755 "$work"
  home="$work/home"
  mkdir -p "$home" "$work/bin"
  cp "$hack" "$work/bin/kivo-comets"
  chmod 755 "$work/bin" "$work/bin/kivo-comets"
  log="$work/daemon.log"
}

# kx_start_daemon: after kx_daemon_setup, on $DISPLAY: writes the account's
# ~/.xscreensaver to run only the hack (programs line: its XML label, $label; no
# fading, locking or splash; grabDesktopImages on), starts the daemon as that account
# with its log in $log, and waits up to 20 s for it to answer.
kx_start_daemon() {
  local i
  cat >"$home/.xscreensaver" <<CONF
timeout:	1:00:00
cycle:		0:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
grabDesktopImages:	True
grabVideoFrames:	False
chooseRandomImages:	False
memoryLimit:	0
programs:	"$label"  $work/bin/kivo-comets --root --verbose \n
CONF
  chown -R "$user" "$home"
  # ASan reserves terabytes of address space and LSan needs no ptrace here; the
  # daemon hands its environment to the hack.
  (cd "$home" && as_user env HOME="$home" DISPLAY="$DISPLAY" PATH="/usr/bin:/bin" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-}" xscreensaver -no-splash -verbose >"$log" 2>&1 &)
  for ((i = 0; i < 200; i++)); do
    as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -version >/dev/null 2>&1 &&
      return 0
    sleep 0.1
  done
  ps -o pid,ppid,stat,etime,wchan:24,args -u "$user"
  as_user env HOME="$home" DISPLAY="$DISPLAY" xscreensaver-command -version
  fail "the xscreensaver daemon did not come up within 20 s"
}

# kx_stop_pid PID: SIGTERM, then SIGKILL after 5 s; waits for it when it is our child.
kx_stop_pid() {
  local pid=$1 i
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kx_running "$pid" || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# kx_segments_of_user USER: the shmids of the SysV segments USER owns.
kx_segments_of_user() {
  ipcs -m | awk -v u="$1" 'NR > 3 && $3 == u { print $2 }'
}

# kx_segments_of_pids PID...: the shmids of segments those processes created.
kx_segments_of_pids() {
  ipcs -m -p | awk -v pids=" $* " 'NR > 3 && index(pids, " " $3 " ") { print $1 }'
}

# kx_running PID: the process exists and has not ended. An orphan that has
# ended stays a zombie until init reaps it, which can take a while here.
kx_running() {
  local state
  state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# kx_wait_gone PID LIMIT_MS: waits until PID has ended, for at most LIMIT_MS.
# Prints the microseconds it took; fails when PID still runs at the limit.
kx_wait_gone() {
  local pid=$1 limit_us=$(($2 * 1000)) start now
  start=$(date +%s%N)
  while :; do
    now=$(date +%s%N)
    if ! kx_running "$pid"; then
      echo $(((now - start) / 1000))
      return 0
    fi
    [ $(((now - start) / 1000)) -ge "$limit_us" ] && return 1
    sleep 0.001
  done
}

# kx_live_pids USER NAME: the processes of USER named NAME that have not ended.
kx_live_pids() {
  local pid
  for pid in $(pgrep -u "$1" -x "$2"); do
    kx_running "$pid" && echo "$pid"
  done
}
