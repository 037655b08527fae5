# shellcheck shell=bash
# The one build step of every script: configure a tree with CMake and Ninja, then
# build it. Source this file, then:
#
#     build=$(kivo_abs_dir build/windows)
#     kivo_build_windows "$build" run kivo_scr kivocom
#     kivo_build "$root/build/native" test -DKIVO_SANITIZE=ON -DKIVO_BENCH=OFF
#     kivo_build_windows64 build/windows64 test            # the 64-bit renderer
#
# Logs go to <build>.configure.log and <build>.build.log; on failure their
# last lines are printed and the function fails.

# The absolute path of a directory that may not exist yet (its parent is made).
kivo_abs_dir() {
  mkdir -p "$(dirname "$1")"
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# kivo_build <build dir> <who, for messages> [cmake options...] [-- targets...]:
# configures the tree with the options and builds the targets given (everything
# when none is given).
kivo_build() {
  local build=$1 who=$2 root
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  [ $# -eq 0 ] || targets=(--target "$@")
  build=$(kivo_abs_dir "$build")
  echo "$who: building in $build" >&2
  cmake -S "$root" -B "$build" -G Ninja "${options[@]}" >"$build.configure.log" 2>&1 ||
    { tail -n 30 "$build.configure.log"; return 1; }
  cmake --build "$build" -j"$(nproc)" "${targets[@]}" >"$build.build.log" 2>&1 ||
    { tail -n 30 "$build.build.log"; return 1; }
}

# kivo_build_windows <build dir> <who, for messages> [targets...]: the mingw-w64
# tree, with the targets given (everything when none is given).
kivo_build_windows() {
  local build=$1 who=$2 root
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  kivo_build "$build" "$who" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -- "$@"
}

# The targets of the 64-bit tree: the renderer and the Wine tests that run it.
KIVO_RENDERER64_TARGETS=(kivocom renderer_show_test renderer_without_winmm_test show_checksums_test
  monitor_change_test)

# kivo_build_windows64 <build dir> <who, for messages> [cmake options...] [-- targets...]:
# the 64-bit (x86_64) tree, which holds only the renderer and its tests
# (KIVO_RENDERER_ONLY); the targets given, else KIVO_RENDERER64_TARGETS. The 32-bit
# tree's installer takes its Kivocom.exe through -DKIVO_RENDERER64=<tree>/bin/Kivocom.exe.
kivo_build_windows64() {
  local build=$1 who=$2 root
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  [[ " $* " == *" -- "* ]] || set -- "$@" -- "${KIVO_RENDERER64_TARGETS[@]}"
  kivo_build "$build" "$who" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" \
    -DKIVO_RENDERER_ONLY=ON "$@"
}
