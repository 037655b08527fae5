#!/usr/bin/env bash
# Checks the import tables of "Kivocom.exe" and "Kivo Duvizu2.scr": every library they
# import must be one that Windows always loads from the system folder (its KnownDLLs
# list), or common controls 6, which the program's manifest binds side by side. Any
# other library would be looked for beside the program first, where a planted copy
# runs in every user's session; such libraries are loaded at run time from the system
# folder only (LoadLibraryExW with LOAD_LIBRARY_SEARCH_SYSTEM32).
# Usage: scripts/check-imports.sh <windows build dir> [program...]
# (default: both programs; the 64-bit tree has only "Kivocom.exe"). Each program is read
# with the objdump of its own architecture, unless OBJDUMP names one. It also checks that
# the embedded manifest names that architecture (x86 or amd64): Windows refuses to start
# a program whose manifest names another.
set -uo pipefail
build=${1:?usage: scripts/check-imports.sh <windows build dir> [program...]}
shift
programs=("$@")
[ ${#programs[@]} -gt 0 ] || programs=("Kivocom.exe" "Kivo Duvizu2.scr")

# The architecture of a PE file, from its machine (the two bytes after "PE\0\0"),
# and the objdump that reads it: "x86 i686-w64-mingw32-objdump".
architecture_of() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  case $machine in
    014c) echo x86 i686-w64-mingw32-objdump ;;
    8664) echo amd64 x86_64-w64-mingw32-objdump ;;
    *) echo "check-imports: $1 is not an x86 or x64 program (PE machine '$machine')" >&2; return 1 ;;
  esac
}

# Windows' KnownDLLs, plus ntdll, which every process has before anything else.
known="advapi32 clbcatq combase comdlg32 coml2 difxapi gdi32 gdiplus imagehlp imm32
  kernel32 msctf msvcrt normaliz nsi ntdll ole32 oleaut32 psapi rpcrt4 sechost setupapi
  shcore shell32 shlwapi user32 wldap32 ws2_32"

failed=0
for program in "${programs[@]}"; do
  file="$build/bin/$program"
  if [ ! -f "$file" ]; then
    echo "check-imports: $file is missing" >&2
    failed=1
    continue
  fi
  if ! read -r arch objdump < <(architecture_of "$file"); then
    failed=1
    continue
  fi
  objdump=${OBJDUMP:-$objdump}
  # The program's own identity comes first in its manifest.
  named=$(grep -ao 'processorArchitecture="[^"]*"' "$file" | head -n 1 | cut -d'"' -f2)
  if [ "$named" != "$arch" ]; then
    echo "check-imports: $program is $arch, but its manifest names" \
      "processorArchitecture=\"$named\"" >&2
    failed=1
  fi
  if ! dump=$("$objdump" -p "$file"); then
    echo "check-imports: $objdump cannot read $file" >&2
    failed=1
    continue
  fi
  # Both the import and the delay-import tables name their libraries this way.
  names=$(sed -n 's/^[[:space:]]*DLL Name: *//p' <<<"$dump" | tr 'A-Z' 'a-z' | sed 's/\.dll$//' |
    sort -u)
  bad=()
  for name in $names; do
    if [[ " $(tr '\n' ' ' <<<"$known") " == *" $name "* ]]; then
      continue
    fi
    # Common controls 6 comes from the side-by-side store only when the embedded
    # manifest asks for it; without that the loader takes comctl32 from anywhere.
    if [ "$name" = comctl32 ] &&
      grep -aq 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' "$file"; then
      continue
    fi
    bad+=("$name.dll")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "check-imports: $program imports ${bad[*]}, which Windows may load from beside" \
      "the program; load it at run time from the system folder instead" >&2
    failed=1
  else
    echo "check-imports: $program ($arch) imports only system libraries: $(tr '\n' ' ' <<<"$names")"
  fi
done
exit $failed
