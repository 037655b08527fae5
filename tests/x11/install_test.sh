#!/usr/bin/env bash
# "cmake --install" with the prefix /usr puts the hack where Debian's
# xscreensaver looks for hacks and the XML where its settings program looks,
# and the manual page in section 6.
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
for page in man6/kivo-comets.6.gz man1/kivo-comets-install.1.gz; do
  man=$dest/usr/share/man/$page
  if [ -f "$man" ]; then
    # groff reads it without a warning (x11_options_test checks what the hack's says).
    warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1) || warnings="groff failed: $warnings"
    [ -z "$warnings" ] || { echo "FAILED: $page: $warnings"; failures=$((failures + 1)); }
  else
    echo "FAILED: no /usr/share/man/$page"; failures=$((failures + 1))
  fi
done
find "$dest" -type f | sed "s|^$dest||"
[ "$failures" = 0 ]
