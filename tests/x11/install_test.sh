#!/usr/bin/env bash
# "cmake --install" with the prefix /usr puts the hack where Debian's
# xscreensaver looks for hacks and the XML where its settings program looks.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$1
dest=$(mktemp -d /tmp/kivo-x11-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1 ||
  { cat "$dest.log"; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
failures=0
[ -x "$dest/usr/libexec/xscreensaver/kivo-comets" ] ||
  { echo "FAILED: no /usr/libexec/xscreensaver/kivo-comets"; failures=$((failures + 1)); }
[ -f "$dest/usr/share/xscreensaver/config/kivo-comets.xml" ] ||
  { echo "FAILED: no /usr/share/xscreensaver/config/kivo-comets.xml"; failures=$((failures + 1)); }
find "$dest" -type f | sed "s|^$dest||"
[ "$failures" = 0 ]
