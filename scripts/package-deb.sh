#!/usr/bin/env bash
# Builds kivo-comets and its manual page in Release without sanitizers, tests or benchmarks, and makes
# its Debian package: build/package/xscreensaver-screensaver-kivo-comets_<version>_<arch>.deb
# Usage: scripts/package-deb.sh [BUILD_DIR]     (then: sudo apt install ./<that file>)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh
build=$(kivo_abs_dir "${1:-build/package}")
command -v dpkg-shlibdeps >/dev/null ||
  { echo "package-deb: dpkg-shlibdeps is missing (Debian package dpkg-dev)" >&2; exit 1; }
kivo_build "$build" package-deb -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF -DKIVO_BENCH=OFF \
  -DKIVO_TESTS=OFF -- kivo-comets kivo-comets-man
(cd "$build" && cpack -G DEB -B "$build" >"$build.cpack.log" 2>&1) ||
  { tail -n 30 "$build.cpack.log"; exit 1; }
ls "$build"/xscreensaver-screensaver-kivo-comets_*.deb
