#!/usr/bin/env bash
# Installs the built product into the current WINEPREFIX as a user's install
# does: the installer when it has been built, silently; otherwise the files
# copied by hand into C:\Program Files\Kivo Duvizu2 and the registry value.
# Usage: scripts/install-into-prefix.sh <windows build dir>
set -euo pipefail
build=$1
dir_win='C:\Program Files\Kivo Duvizu2'
setup="$build/bin/Kivo Duvizu2 Setup.exe"
if [ -f "$setup" ]; then
  wine "$setup" /S "/D=$dir_win" >/dev/null 2>&1
  exit 0
fi
dir=$(winepath -u "$dir_win" 2>/dev/null)
mkdir -p "$dir"
for f in "Kivo Duvizu2.scr" "Kivocom.exe"; do
  [ -f "$build/bin/$f" ] && cp -f "$build/bin/$f" "$dir/"
done
wine reg add 'HKLM\Software\kivocom' /v Install_Dir /t REG_SZ /d "$dir_win" /f >/dev/null 2>&1
