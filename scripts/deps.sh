#!/usr/bin/env bash
# Installs what the build, the tests and the run need, on Debian 12 as root.
# Idempotent and quiet: does nothing when everything is present.
set -euo pipefail

need_pkgs=()
have() { command -v "$1" >/dev/null 2>&1; }
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

have cmake || need_pkgs+=(cmake)
have ninja || need_pkgs+=(ninja-build)
have g++ || need_pkgs+=(g++)
have clang || need_pkgs+=(clang)
have_pkg libclang-rt-14-dev || need_pkgs+=(libclang-rt-14-dev)
# The format check is pinned to this version.
have clang-format-14 || need_pkgs+=(clang-format-14)
have_pkg libgtest-dev || need_pkgs+=(libgtest-dev)
have_pkg googletest || need_pkgs+=(googletest)
have_pkg libgmock-dev || need_pkgs+=(libgmock-dev)
have_pkg libbenchmark-dev || need_pkgs+=(libbenchmark-dev)
have i686-w64-mingw32-g++-posix || need_pkgs+=(g++-mingw-w64-i686)
# The 64-bit renderer (cmake/mingw-x86_64.cmake); its posix variant is all it needs.
have x86_64-w64-mingw32-g++-posix || need_pkgs+=(g++-mingw-w64-x86-64-posix)
have_pkg wine32:i386 || need_pkgs+=(wine32:i386)
have_pkg wine64 || need_pkgs+=(wine64)
have wine || need_pkgs+=(wine)
have Xvfb || need_pkgs+=(xvfb)
have xauth || need_pkgs+=(xauth)
have xdotool || need_pkgs+=(xdotool)
have xdpyinfo || need_pkgs+=(x11-utils)
have import || need_pkgs+=(imagemagick)
have makensis || need_pkgs+=(nsis)
# Wine's own fonts: without them "MS Sans Serif" falls back to a wider face.
have_pkg fonts-wine || need_pkgs+=(fonts-wine)
have valgrind || need_pkgs+=(valgrind)
# kivo-comets, the xscreensaver hack: Xlib and MIT-SHM, the daemon its tests run it
# under, and fireworkx (in -data-extra) that its benchmark measures beside it.
have_pkg libx11-dev || need_pkgs+=(libx11-dev)
have_pkg libxext-dev || need_pkgs+=(libxext-dev)
# The Debian package of kivo-comets: cpack computes its Depends with dpkg-shlibdeps.
have dpkg-shlibdeps || need_pkgs+=(dpkg-dev)
have xscreensaver || need_pkgs+=(xscreensaver)
have_pkg xscreensaver-data-extra || need_pkgs+=(xscreensaver-data-extra)
have pgrep || need_pkgs+=(procps)
# Several monitors under Wine: it reads them through the 32-bit Xinerama library, and
# the tests cut the Xvfb screen into monitors with xrandr.
have_pkg libxinerama1:i386 || need_pkgs+=(libxinerama1:i386)
have xrandr || need_pkgs+=(x11-xserver-utils)
# Its two-monitor test makes RandR monitors through libXrandr (as xrandr --setmonitor does).
have_pkg libxrandr2 || need_pkgs+=(libxrandr2)
# Monitors that come and go while a program runs: an Xorg with the dummy video driver,
# whose outputs Wine (64-bit) follows through RandR.
have Xorg || need_pkgs+=(xserver-xorg-core)
have_pkg xserver-xorg-video-dummy || need_pkgs+=(xserver-xorg-video-dummy)

if [ ${#need_pkgs[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "deps: missing packages (${need_pkgs[*]}); run as root to install them" >&2
  exit 1
fi

echo "deps: installing ${need_pkgs[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq >/dev/null
apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
echo "deps: done" >&2
