#!/usr/bin/env bash
# Runs every test: native unit tests (ASan+UBSan), the fuzzers for a bounded
# time, and the Windows tests under Wine with a display and prefix of their own.
# Usage: scripts/test.sh            (from anywhere; installs what is missing)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/deps.sh || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${KIVO_FUZZ_SECONDS:-30}
failed_steps=()
total_pass=0
total_fail=0

step() { printf '\n=== %s ===\n' "$*"; }

# Adds a CTest run's counts to the totals; $1 is its log file.
count_ctest() {
  local line passed failed total
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1)
  [ -n "$line" ] || return 0
  failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
  passed=$((total - failed))
  total_pass=$((total_pass + passed))
  total_fail=$((total_fail + failed))
}

configure_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 &&
    cmake --build "$dir" -j"$jobs" >"$dir.build.log" 2>&1
}

mkdir -p build

step "native build (ASan+UBSan)"
if configure_build build/native -DKIVO_SANITIZE=ON -DKIVO_BENCH=OFF; then
  step "native tests"
  ctest --test-dir build/native --output-on-failure -j"$jobs" 2>&1 | tee build/native-ctest.log
  [ "${PIPESTATUS[0]}" = 0 ] || failed_steps+=("native tests")
  count_ctest build/native-ctest.log
else
  tail -n 40 build/native.configure.log build/native.build.log
  failed_steps+=("native build")
fi

step "fuzzers (${fuzz_seconds}s each)"
if CC=clang CXX=clang++ configure_build build/fuzz -DKIVO_FUZZ=ON -DKIVO_BENCH=OFF; then
  for fuzzer in build/fuzz/fuzz/*; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    seconds=$fuzz_seconds
    # The settings reader takes outside input that users edit by hand: fuzz it longest.
    case $name in settings_*) seconds=$((fuzz_seconds * 2)) ;; esac
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 "$corpus" >"build/fuzz/$name.log" 2>&1; then
      runs=$(grep -E '^stat::number_of_executed_units' "build/fuzz/$name.log" | awk '{print $2}')
      echo "fuzz $name: passed (${runs:-?} runs)"
      total_pass=$((total_pass + 1))
    else
      echo "fuzz $name: FAILED"; tail -n 40 "build/fuzz/$name.log"
      failed_steps+=("fuzz $name"); total_fail=$((total_fail + 1))
    fi
  done
else
  tail -n 40 build/fuzz.configure.log build/fuzz.build.log
  failed_steps+=("fuzz build")
fi

step "windows build (mingw-w64 i686)"
if configure_build build/windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake"; then
  bash scripts/check-imports.sh build/windows && total_pass=$((total_pass + 1)) || { failed_steps+=("import check"); total_fail=$((total_fail + 1)); }
  step "windows tests under Wine"
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  export KIVO_OWN_DISPLAY=1
  if kivo_wine_up "$root/build/windows"; then
    trap kivo_wine_down EXIT
    ctest --test-dir build/windows --output-on-failure 2>&1 | tee build/windows-ctest.log
    [ "${PIPESTATUS[0]}" = 0 ] || failed_steps+=("windows tests")
    count_ctest build/windows-ctest.log
    kivo_wine_down
    trap - EXIT
  else
    failed_steps+=("wine start")
  fi
else
  tail -n 40 build/windows.configure.log build/windows.build.log
  failed_steps+=("windows build")
fi

echo
if [ ${#failed_steps[@]} -gt 0 ]; then
  echo "failed: ${failed_steps[*]}"
fi
echo "tests: $total_pass passed, $total_fail failed"
[ ${#failed_steps[@]} -eq 0 ]
