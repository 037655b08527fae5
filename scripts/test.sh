#!/usr/bin/env bash
# Runs every test: the format check, the native unit tests (ASan+UBSan), the fuzzers for a
# bounded time, and the Windows tests under Wine with a display and prefix of their own.
# Usage: scripts/test.sh            (from anywhere; installs what is missing)
# Each step passes or fails by its exit code; CTest's JUnit reports give the counts of the
# last line, "tests: N passed, N failed". The exit code is 0 only when every step passed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

bash scripts/deps.sh || exit 1
bash scripts/check-includes.sh || exit 1
# shellcheck source=scripts/build-env.sh
source scripts/build-env.sh

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${KIVO_FUZZ_SECONDS:-30}
failed_steps=()
total_pass=0
total_fail=0

step() { printf '\n=== %s ===\n' "$*"; }

# A step that could not run at all (a build, a Wine prefix, a monitor layout): one
# failed check, so that the closing count never reads "0 failed" on a failed run.
not_run() {
  failed_steps+=("$1")
  total_fail=$((total_fail + 1))
}

# Adds one check's outcome to the totals: pass_or_fail <exit code> <step name>.
pass_or_fail() {
  if [ "$1" = 0 ]; then
    total_pass=$((total_pass + 1))
  else
    total_fail=$((total_fail + 1))
    failed_steps+=("$2")
  fi
}

# The value of attribute $2 in the XML start tag $1 (0 when absent).
xml_attr() {
  local value
  value=$(sed -n -E "s/.* $2=\"([0-9]+)\".*/\\1/p" <<<"$1")
  echo "${value:-0}"
}

# run_ctest <step name> <build dir> [ctest options...]: runs the tree's tests; the exit
# code says whether they passed, the JUnit report how many did.
run_ctest() {
  local name=$1 dir=$2 junit status suite tests failures skipped disabled
  shift 2
  junit=$root/$dir.junit.xml
  rm -f "$junit"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error --output-junit "$junit" "$@"
  status=$?
  [ "$status" = 0 ] || failed_steps+=("$name")
  # CTest spreads the <testsuite> start tag over several lines.
  suite=$(tr '\n\t' '  ' <"$junit" 2>/dev/null | grep -o -m 1 '<testsuite [^>]*>')
  if [ -z "$suite" ]; then
    echo "$name: no JUnit report in $junit"
    [ "$status" != 0 ] || failed_steps+=("$name")
    total_fail=$((total_fail + 1))
    return
  fi
  tests=$(xml_attr "$suite" tests)
  failures=$(xml_attr "$suite" failures)
  skipped=$(xml_attr "$suite" skipped)
  disabled=$(xml_attr "$suite" disabled)
  total_pass=$((total_pass + tests - failures - skipped - disabled))
  total_fail=$((total_fail + failures))
  # A failed run that the report does not count (a crash of CTest itself) still counts once.
  if [ "$status" != 0 ] && [ "$failures" = 0 ]; then total_fail=$((total_fail + 1)); fi
}

# Every tracked C++ file, formatted as .clang-format says by clang-format 14 (the Debian
# package's version: other versions format some constructs differently).
check_format() {
  local files=() bad=() f
  if ! clang-format-14 --version 2>/dev/null | grep -q 'version 14\.'; then
    echo "format: clang-format-14 is not installed (Debian package clang-format-14)"
    return 1
  fi
  if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "format: $root is not a git work tree, so there is no list of tracked files"
    return 1
  fi
  while IFS= read -r -d '' f; do files+=("$f"); done < <(git -C "$root" ls-files -z -- '*.cpp' '*.h')
  for f in "${files[@]}"; do
    clang-format-14 --style=file --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
  done
  if [ ${#bad[@]} -gt 0 ]; then
    echo "format: ${#bad[@]} of ${#files[@]} files differ from .clang-format (clang-format-14 -i <file> fixes them):"
    printf '  %s\n' "${bad[@]}"
    return 1
  fi
  echo "format: ${#files[@]} files as .clang-format says"
}

mkdir -p build

step "format (clang-format 14)"
check_format
pass_or_fail $? "format"

step "native build (ASan+UBSan)"
if kivo_build build/native test -DKIVO_SANITIZE=ON -DKIVO_BENCH=OFF; then
  step "native tests"
  run_ctest "native tests" build/native -j"$jobs"
else
  not_run "native build"
fi

# Release at -O3 without sanitizers, as packaged: the optimizer's warnings are errors
# too. Its own test is the Debian package made from it (installed and purged as root).
step "native release build"
if kivo_build build/release test -DCMAKE_BUILD_TYPE=Release -DKIVO_SANITIZE=OFF -DKIVO_BENCH=OFF; then
  step "Debian package"
  run_ctest "Debian package" build/release -R '^x11_deb_package_test$'
else
  not_run "native release build"
fi

step "fuzzers (${fuzz_seconds}s each)"
if kivo_build build/fuzz test -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKIVO_FUZZ=ON -DKIVO_BENCH=OFF; then
  fuzzers=()
  for fuzzer in build/fuzz/fuzz/*; do
    [ -f "$fuzzer" ] && [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
  done
  [ ${#fuzzers[@]} -gt 0 ] || { echo "fuzz: no targets in build/fuzz/fuzz"; not_run "fuzz build"; }
  for fuzzer in "${fuzzers[@]}"; do
    name=$(basename "$fuzzer")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    seconds=$fuzz_seconds
    # The settings reader takes outside input that users edit by hand: fuzz it longest.
    case $name in settings_*) seconds=$((fuzz_seconds * 2)) ;; esac
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" >"build/fuzz/$name.log" 2>&1
    status=$?
    if [ "$status" = 0 ]; then
      runs=$(grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" | awk '{print $2}')
      echo "fuzz $name: passed (${runs:-?} runs)"
    else
      echo "fuzz $name: FAILED"
      tail -n 40 "build/fuzz/$name.log"
    fi
    pass_or_fail "$status" "fuzz $name"
  done
else
  not_run "fuzz build"
fi

# The 64-bit renderer first: the 32-bit tree's installer carries it. Its tree holds only
# the renderer and its Wine tests, which run in a 64-bit prefix after the 32-bit ones,
# with the 32-bit tree's installer test (the installer's choice on x64).
step "windows build, 64-bit renderer (mingw-w64 x86_64)"
renderer64=
if kivo_build_windows64 build/windows64 test \
    -DKIVO_INSTALLER_ARCH_TEST="$root/build/windows/tests/installer_arch_test.exe"; then
  renderer64=$root/build/windows64/bin/Kivocom.exe
  bash scripts/check-imports.sh build/windows64 Kivocom.exe && total_pass=$((total_pass + 1)) || { failed_steps+=("import check (64-bit)"); total_fail=$((total_fail + 1)); }
else
  not_run "windows 64-bit build"
fi

step "windows build (mingw-w64 i686)"
windows_built=
if kivo_build build/windows test -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DKIVO_RENDERER64="$renderer64"; then
  windows_built=1
  bash scripts/check-imports.sh build/windows && total_pass=$((total_pass + 1)) || { failed_steps+=("import check"); total_fail=$((total_fail + 1)); }
  step "windows tests under Wine"
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  export KIVO_OWN_DISPLAY=1
  if kivo_wine_up "$root/build/windows"; then
    trap kivo_wine_down EXIT
    run_ctest "windows tests" build/windows -LE monitors
    kivo_wine_down
    trap - EXIT
  else
    not_run "wine start"
  fi
else
  not_run "windows build"
fi

if [ -n "$renderer64" ] && [ -n "$windows_built" ]; then
  step "64-bit renderer and the installer's choice under Wine (64-bit prefix)"
  if KIVO_WINE_ARCH=win64 kivo_wine_up "$root/build/windows64"; then
    trap kivo_wine_down EXIT
    run_ctest "windows 64-bit tests" build/windows64 -LE randr
    kivo_wine_down
    trap - EXIT
  else
    not_run "wine start (64-bit prefix)"
  fi
fi

# Monitors switched off and on while the show runs, and the forced mode on two
# monitors: on an Xorg whose monitors are RandR outputs, which Wine follows as they
# change, in a 64-bit prefix of its own (scripts/randr-env.sh).
if [ -n "$renderer64" ]; then
  step "monitors that change while the show runs (Xorg dummy driver, 64-bit prefix)"
  # shellcheck source=scripts/randr-env.sh
  source scripts/randr-env.sh
  randr_start=$SECONDS
  if kivo_randr_up "$root/build/windows64"; then
    trap kivo_randr_down EXIT
    run_ctest "monitor changes" build/windows64 -L randr
    kivo_randr_down
    trap - EXIT
    echo "monitor-change tests took $((SECONDS - randr_start)) s"
  else
    not_run "display with RandR monitors"
  fi
fi

# Several monitors, on a display and in a Wine prefix of their own: every layout runs
# the show's cover and comets; the side-by-side one the input on the second monitor too.
if [[ " ${failed_steps[*]} " != *" windows build "* ]]; then
  step "windows tests on two monitors"
  # shellcheck source=scripts/monitors-env.sh
  source scripts/monitors-env.sh
  monitors_start=$SECONDS
  if kivo_monitors_up "$root/build/windows"; then
    trap kivo_monitors_down EXIT
    for layout in side primary-right gap; do
      if ! kivo_monitors_layout "$layout"; then
        not_run "monitor layout $layout"
        continue
      fi
      if [ "$layout" = side ]; then unset GTEST_FILTER; else export GTEST_FILTER='*OwnDesktop*:*Comets*'; fi
      echo "layout $layout: $KIVO_TEST_MONITORS"
      run_ctest "windows tests on two monitors ($layout)" build/windows -L monitors
    done
    unset GTEST_FILTER
    kivo_monitors_down
    trap - EXIT
    echo "two-monitor tests took $((SECONDS - monitors_start)) s"
  else
    not_run "wine start on two monitors"
  fi
fi

echo
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "failed: ${failed_steps[*]}"
fi
echo "tests: $total_pass passed, $total_fail failed"
[ ${#failed_steps[@]} -eq 0 ]
