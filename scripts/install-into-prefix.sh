#!/usr/bin/env bash
# Installs the built product into the current WINEPREFIX the way a user's install does:
# "Kivo Duvizu2 Setup.exe", silently, into C:\Program Files\Kivo Duvizu2. The screen
# saver then lives in the system folder (C:\windows\system32), the renderer in the
# install folder, and HKLM\Software\kivocom Install_Dir names that folder. Installing
# again keeps the settings file.
# Usage: scripts/install-into-prefix.sh <windows build dir>
set -euo pipefail
build=$1
dir_win='C:\Program Files\Kivo Duvizu2'
sys_win='C:\windows\system32'
setup="$build/bin/Kivo Duvizu2 Setup.exe"

if [ ! -f "$setup" ]; then
  echo "install-into-prefix: no \"Kivo Duvizu2 Setup.exe\" in $build/bin" >&2
  exit 1
fi
# NSIS reads /D= only unquoted and last, but wine quotes an argument that holds
# spaces: pass the folder as separate words, which wine joins with single spaces.
read -r -a dir_words <<<"$dir_win"
# A silent install has finished when the installer exits (only uninstalls go on in
# a copy of their own).
if ! wine "$setup" /S "/D=${dir_words[0]}" "${dir_words[@]:1}" >/dev/null 2>&1; then
  echo "install-into-prefix: \"Kivo Duvizu2 Setup.exe\" failed" >&2
  exit 1
fi
scr=$(winepath -u "$sys_win\\Kivo Duvizu2.scr" 2>/dev/null)
if [ ! -f "$scr" ]; then
  echo "install-into-prefix: the installer did not put \"Kivo Duvizu2.scr\" in $sys_win" >&2
  exit 1
fi

