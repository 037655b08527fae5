# Shared by the xscreensaver hack's test scripts: an Xvfb of their own and
# the shared-memory segments a user or a process holds. Source it.

# kx_start_xvfb WxHxD: starts Xvfb on the first free display from :150 and
# sets KX_DISPLAY and KX_XVFB_PID. Fails after trying them all.
kx_start_xvfb() {
  local screen=$1 n i pid
  for ((n = 150; n < 250; n++)); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    # -noreset: the desktop picture must survive its setter being the last client.
    { Xvfb ":$n" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 & } 2>/dev/null
    pid=$!
    # Up to 10 s to accept connections; if it dies first, someone took the number.
    for ((i = 0; i < 100; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      if DISPLAY=":$n" timeout 5 xdpyinfo >/dev/null 2>&1; then
        KX_DISPLAY=":$n"
        KX_XVFB_PID=$pid
        return 0
      fi
      sleep 0.1
    done
    kx_stop_pid "$pid"
  done
  echo "could not start Xvfb on any display from :150 to :249" >&2
  return 1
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
