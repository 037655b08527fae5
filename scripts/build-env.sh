# shellcheck shell=bash
# Building the Windows tree, shared by the run command and the benchmark
# scripts. Source this file, then:
#
#     build=$(kivo_abs_dir build/windows)
#     kivo_build_windows "$build" run kivo_scr kivocom
#
# Logs go to <build>.configure.log and <build>.build.log; on failure their
# last lines are printed and the function fails.

# The absolute path of a directory that may not exist yet (its parent is made).
kivo_abs_dir() {
  mkdir -p "$(dirname "$1")"
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}

# kivo_build_windows <build dir> <who, for messages> [targets...]: configures the
# mingw-w64 tree and builds the targets given (everything when none is given).
kivo_build_windows() {
  local build=$1 who=$2 root
  shift 2
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  echo "$who: building the Windows programs in $build" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    >"$build.configure.log" 2>&1 || { tail -n 30 "$build.configure.log"; return 1; }
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$build" -j"$(nproc)" "${targets[@]}" >"$build.build.log" 2>&1 ||
    { tail -n 30 "$build.build.log"; return 1; }
}
