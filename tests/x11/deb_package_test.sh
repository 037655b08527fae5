#!/usr/bin/env bash
# The Debian package of kivo-comets, made by cpack from this build tree.
#   A sanitizer build: cpack refuses, names libasan, and leaves no package.
#   A plain build: the file's name, its control fields (Depends computed, no
#   sanitizer runtime, Enhances: xscreensaver) and its file list; then, as root,
#   apt installs it, the hack answers --help from its installed path, and a
#   purge leaves /usr and /etc as they were (find before and after).
# Usage: deb_package_test.sh BUILD_DIR SANITIZED(ON|OFF) VERSION
set -uo pipefail
build=$1 sanitized=$2 version=$3
pkg=xscreensaver-screensaver-kivo-comets
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (dpkg-dev)"; exit 77; }
done
work=$(mktemp -d /tmp/kivo-deb.XXXXXX) && [ -d "$work" ] || exit 1
installed=
cleanup() {
  if [ -n "$installed" ]; then
    apt-get purge -y -qq "$pkg" >/dev/null 2>&1 || dpkg --purge "$pkg" >/dev/null 2>&1
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1
status=$?
debs=("$work"/out/*.deb)
if [ "$sanitized" = ON ]; then
  [ "$status" != 0 ] || fail "cpack packaged a sanitizer build"
  grep -q "libasan" "$work/cpack.log" || { cat "$work/cpack.log"; fail "the refusal does not name libasan"; }
  [ ! -e "${debs[0]}" ] || fail "a package was left behind: ${debs[*]}"
  echo "ok: a sanitizer build is refused: $(grep -o 'the package depends on[^:]*' "$work/cpack.log" | head -n 1)"
  exit 0
fi
[ "$status" = 0 ] || { tail -n 30 "$work/cpack.log"; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$work/out/${pkg}_${version}_${arch}.deb
[ -f "$deb" ] || fail "no ${pkg}_${version}_${arch}.deb; cpack made: ${debs[*]##*/}"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$pkg" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ "$(field Enhances)" = xscreensaver ] || fail "Enhances: $(field Enhances)"
depends=$(field Depends)
echo "Depends: $depends"
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for lib in libx11-6 libxext6 libc6 libstdc++6; do
  grep -qxF "$lib" <<<"$names" || fail "Depends does not name $lib"
done
! grep -qE 'lib(asan|ubsan)' <<<"$depends" || fail "Depends names a sanitizer runtime"

# Files: these, and nothing outside xscreensaver's folders, bin, man and our docs.
doc=/usr/share/doc/$pkg
files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./|/|; /[^/]$/p' | sort)
man=/usr/share/man/man6/kivo-comets.6.gz
man1=/usr/share/man/man1/kivo-comets-install.1.gz
for f in /usr/libexec/xscreensaver/kivo-comets /usr/share/xscreensaver/config/kivo-comets.xml \
  /usr/bin/kivo-comets-install "$man" "$man1" "$doc/copyright" "$doc/README.Debian"; do
  grep -qx "$f" <<<"$files" || fail "the package has no $f; it has: $files"
done
# The manual page as Debian ships them: gzip -9 with no name or time in it.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$man" >"$work/man.gz" || fail "cannot read $man"
gzip -t "$work/man.gz" && [ "$(od -An -tu1 -j3 -N1 "$work/man.gz" | tr -d ' ')" = 0 ] ||
  fail "$man is not a plain gzip without a name"
zcat "$work/man.gz" | grep -q '^\.TH KIVO\\-COMETS 6 ' || fail "$man is not the section 6 page"
dpkg-deb --fsys-tarfile "$deb" | tar -xO ".$man1" | zcat | grep -q '^\.TH KIVO\\-COMETS\\-INSTALL 1 ' ||
  fail "$man1 is not the install command's section 1 page"
stray=$(grep -vE "^(/usr/libexec/xscreensaver/|/usr/share/xscreensaver/config/|/usr/bin/|/usr/share/man/|$doc/)" <<<"$files")
[ -z "$stray" ] || fail "files outside the expected folders: $stray"
listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv)
grep -q -- '^-rwxr-xr-x root/root .* \./usr/libexec/xscreensaver/kivo-comets$' <<<"$listing" ||
  fail "the hack is not root's and mode 755: $listing"
echo "ok: control fields and files"

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing needs root"
  exit 77
fi
command -v apt-get >/dev/null || { echo "SKIP: no apt-get"; exit 77; }
# A package left by an interrupted run would hide what this one installs.
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q installed; then
  echo "purging the $pkg installed before this test"
  apt-get purge -y -qq "$pkg" >/dev/null 2>&1 || fail "could not purge the earlier $pkg"
fi
snapshot() { find /usr /etc -xdev 2>/dev/null | LC_ALL=C sort; }
snapshot >"$work/before"
export DEBIAN_FRONTEND=noninteractive
installed=1
apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install of the package failed"; }
for f in /usr/libexec/xscreensaver/kivo-comets /usr/share/xscreensaver/config/kivo-comets.xml \
  /usr/bin/kivo-comets-install; do
  [ -e "$f" ] || fail "$f is not there after installing"
done
/usr/libexec/xscreensaver/kivo-comets --help >"$work/help" 2>&1 || { cat "$work/help"; fail "kivo-comets --help failed"; }
grep -q -- -root "$work/help" || fail "kivo-comets --help does not mention -root"
# xscreensaver-settings' Documentation button asks man for the hack by name.
if command -v man >/dev/null; then
  [ "$(man -w kivo-comets 2>/dev/null)" = "$man" ] || fail "man -w kivo-comets: $(man -w kivo-comets 2>&1)"
fi
env HOME="$work" /usr/bin/kivo-comets-install >/dev/null 2>&1 && grep -q 'kivo-comets --root' "$work/.xscreensaver" ||
  fail "the installed kivo-comets-install did not add the hack"
apt-get purge -y -qq -o DPkg::Lock::Timeout=120 "$pkg" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge failed"; }
installed=
snapshot >"$work/after"
diff "$work/before" "$work/after" >"$work/diff" || { cat "$work/diff"; fail "/usr or /etc differ after the purge"; }
echo "ok: installed and purged; /usr and /etc as before ($(wc -l <"$work/before") paths)"
