# shellcheck shell=bash
# Wine environment for running and testing the Windows programs: a prefix per
# build tree, a display when there is none, and one persistent wineserver for the
# run. Source this file, then:
#
#     kivo_wine_up build/win            # or: kivo_wine_up build/win 1920x1080x24
#     trap kivo_wine_down EXIT
#     ctest --test-dir build/win -R wine
#
# The prefix is 32-bit (WINEARCH=win32) unless KIVO_WINE_ARCH=win64 asks for a
# 64-bit one, which lives beside it in <build>/wineprefix64. The launcher is 32-bit,
# and in a 32-bit prefix there is one registry view and one "Program Files": a value
# that `wine reg add` writes is the value the programs read. In a 64-bit prefix the
# 32-bit programs read HKLM\Software\Wow6432Node instead. The 32-bit prefix also
# boots faster (about 9 s against 16 s) and takes half the disk. The 64-bit prefix is
# for the 64-bit renderer and the installer's choice of it. KIVO_WINE_LOADER is the
# loader to start a program of the prefix's own architecture with: Debian's "wine"
# is the 32-bit one, which hands a 64-bit program on to another process.
#
# KIVO_OWN_DISPLAY=1 starts a private Xvfb even when DISPLAY works; tests want
# that, so that nothing on a shared display moves their windows or cursor.
# kivo_wine_own_display tells whether kivo_wine_up started one, and
# KIVO_XVFB_PID holds its process id. KIVO_XVFB_ARGS adds arguments to that
# Xvfb (e.g. -noreset); KIVO_XORG_DUMMY=1 starts an Xorg with the dummy driver instead
# (scripts/xvfb.sh), and KIVO_DISPLAY_SETUP names a command to run on that display before
# Wine starts on it; KIVO_WINEPREFIX picks another prefix than <build-dir>/wineprefix
# (or wineprefix64). Names that start with kivo__ are this file's own.

kivo__say() { printf 'wine-env: %s\n' "$*" >&2; }

# Succeeds when an X server answers on display $1, within a few seconds.
kivo__display_ok() {
    [ -n "${1:-}" ] || return 1
    if command -v xdpyinfo >/dev/null 2>&1; then
        timeout 5 xdpyinfo -display "$1" >/dev/null 2>&1
    else
        DISPLAY="$1" timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1
    fi
}

# Waits up to $2 tenths of a second for pid $1 to be gone.
kivo__wait_gone() {
    local pid=$1 tenths=$2 i
    for ((i = 0; i < tenths; i++)); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null
}

# Ends pid $1: TERM, then KILL if it is still there after $2 tenths of a second.
kivo__stop_pid() {
    local pid=$1 tenths=${2:-50}
    kill -0 "$pid" 2>/dev/null || return 0
    kill "$pid" 2>/dev/null || true
    kivo__wait_gone "$pid" "$tenths" || kill -9 "$pid" 2>/dev/null || true
    return 0
}

# Starts "$@" in the background, quietly (no job notices, even in an
# interactive shell); its pid goes to KIVO__BG_PID. Disowned children are
# still reaped by the shell, so kill -0 tells when they are gone.
kivo__background() {
    { "$@" >/dev/null 2>&1 & } 2>/dev/null
    KIVO__BG_PID=$!
    disown "$KIVO__BG_PID" 2>/dev/null || true
}

# shellcheck source=scripts/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

# Starts Xvfb (or, with KIVO_XORG_DUMMY=1, an Xorg with the dummy driver whose files go
# to <build>/xorg-dummy) on a display number the server picks and exports DISPLAY.
kivo__start_xvfb() {
    local screen=$1 build=$2
    if [ "${KIVO_XORG_DUMMY:-0}" = 1 ]; then
        # shellcheck disable=SC2086  # one word per argument
        kivo_xorg_dummy_start "$build/xorg-dummy" ${KIVO_XVFB_ARGS:-} || return 1
    else
        # shellcheck disable=SC2086
        kivo_xvfb_start -screen 0 "$screen" ${KIVO_XVFB_ARGS:-} || return 1
    fi
    KIVO_XVFB_PID=$KIVO_XVFB_STARTED_PID
    export DISPLAY=$KIVO_XVFB_DISPLAY
}

# kivo_wine_up <build-dir> [WxHxD]
kivo_wine_up() {
    local build=${1:-} screen=${2:-1024x768x24} start
    if [ -z "$build" ]; then
        kivo__say "usage: kivo_wine_up <build-dir> [WxHxD]"
        return 2
    fi
    if [ -n "${KIVO_WINE_UP:-}" ]; then
        return 0
    fi
    mkdir -p "$build" || return 1
    build=$(cd "$build" && pwd) || return 1

    local arch=${KIVO_WINE_ARCH:-win32}
    case $arch in
        win32) export WINEPREFIX="${KIVO_WINEPREFIX:-$build/wineprefix}" KIVO_WINE_LOADER=wine ;;
        win64) export WINEPREFIX="${KIVO_WINEPREFIX:-$build/wineprefix64}" KIVO_WINE_LOADER=/usr/lib/wine/wine64 ;;
        *)
            kivo__say "KIVO_WINE_ARCH must be win32 or win64, not $arch"
            return 2
            ;;
    esac
    export WINEARCH=$arch
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    KIVO_XVFB_PID=
    KIVO_WINESERVER_PID=

    if [ "${KIVO_OWN_DISPLAY:-0}" = 1 ] || ! kivo__display_ok "${DISPLAY:-}"; then
        kivo__start_xvfb "$screen" "$build" || return 1
        # What the display must have before Wine first reads it (its monitors).
        if [ -n "${KIVO_DISPLAY_SETUP:-}" ] && ! "$KIVO_DISPLAY_SETUP"; then
            kivo__say "$KIVO_DISPLAY_SETUP failed on $DISPLAY"
            kivo_wine_down
            return 1
        fi
    fi

    # A prefix whose boot did not finish, or one made for another
    # architecture, is of no use: start it again.
    if [ -d "$WINEPREFIX" ] && { [ ! -e "$WINEPREFIX/.kivo-booted" ] ||
        ! grep -q "^#arch=$arch" "$WINEPREFIX/system.reg" 2>/dev/null; }; then
        kivo__say "recreating the incomplete Wine prefix $WINEPREFIX"
        WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    fi
    mkdir -p "$WINEPREFIX" || return 1

    # One server for the whole run, started before the boot so that the boot
    # and every program after it use it rather than paying for their own.
    # If a server already runs for this prefix (another run shares the build
    # tree), ours exits at once: use that one and leave it alone at the end.
    kivo__background wineserver -f -p
    KIVO_WINESERVER_PID=$KIVO__BG_PID
    if kivo__wait_gone "$KIVO_WINESERVER_PID" 3; then
        kivo__say "using the wineserver that already runs for $WINEPREFIX"
        KIVO_WINESERVER_PID=
    fi

    if [ ! -e "$WINEPREFIX/.kivo-booted" ]; then
        start=$SECONDS
        if ! wineboot -i >/dev/null 2>&1; then
            kivo__say "wineboot failed for $WINEPREFIX"
            kivo_wine_down
            return 1
        fi
        touch "$WINEPREFIX/.kivo-booted"
        kivo__say "booted Wine prefix $WINEPREFIX in $((SECONDS - start)) s"
    fi

    # Debian ships Wine's own fonts (fonts-wine) outside the places this Wine
    # build scans, so without them "MS Sans Serif" and Tahoma fall back to a
    # wider face and captions no longer fit their controls. Give the prefix its
    # own copies, as a Windows system has them.
    if [ -d /usr/share/wine/fonts ]; then
        cp -n /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon \
            "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
    fi

    # With no window manager (our own Xvfb), Wine waits up to 2 s for one each time a
    # top-level window is hidden or closed, a message box answered or a dialog
    # ended. Letting Wine manage the windows itself removes that wait. On a display
    # of the user's, leave them to its window manager.
    if [ -n "$KIVO_XVFB_PID" ]; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    else
        wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
    fi

    # Wine starts its services and the desktop process when a program first needs
    # them, and they inherit that program's stderr: a test runner that waits for its
    # pipes to close would wait for the whole run. Start them here, quietly; a window
    # made through rundll32 brings up both.
    wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 || true
    KIVO_WINE_UP=1
    return 0
}

# Stops the wineserver (and with it every Wine program of the prefix) and the
# Xvfb that kivo_wine_up started. Safe to call twice.
kivo_wine_down() {
    if [ -n "${KIVO_WINESERVER_PID:-}" ]; then
        WINEPREFIX="$WINEPREFIX" wineserver -k >/dev/null 2>&1 || true
        kivo__wait_gone "$KIVO_WINESERVER_PID" 100 || kivo__stop_pid "$KIVO_WINESERVER_PID" 20
        KIVO_WINESERVER_PID=
    fi
    if [ -n "${KIVO_XVFB_PID:-}" ]; then
        kivo__stop_pid "$KIVO_XVFB_PID" 50
        KIVO_XVFB_PID=
    fi
    KIVO_WINE_UP=
    return 0
}

# Succeeds when kivo_wine_up started a display of its own (an Xvfb) rather than
# using the user's: nobody watches that one.
kivo_wine_own_display() {
    [ -n "${KIVO_XVFB_PID:-}" ]
}

# Prints the Windows path of a Unix path (Z:\... or C:\... inside the prefix).
kivo_wine_path() {
    winepath -w "${1:?usage: kivo_wine_path <unix path>}" 2>/dev/null
}
