#!/usr/bin/env bash
# Sets up a Debian machine like run.sh, builds, and runs every test with CTest.
#   ./test.sh              Release build in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviourSanitizer in build-sanitize/
#   ./test.sh --tsan       ThreadSanitizer in build-tsan/
#   ./test.sh --fuzz SECONDS  clang + libFuzzer (ASan, UBSan) in build-fuzz/: every fuzz
#                          target in fuzz/targets/ runs SECONDS on its corpus (tools/run_fuzz.sh)
# Further arguments go to ctest (for example -R Threading).
set -euo pipefail
KEST_ROOT=$(cd "$(dirname "$0")" && pwd)
KEST_BUILD_DIR="$KEST_ROOT/build"
KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
ctest_args=()
fuzz_seconds=""
while [ $# -gt 0 ]; do
  a=$1
  shift
  case "$a" in
    --fuzz)     fuzz_seconds=${1:-}
                [ $# -gt 0 ] && shift
                case "$fuzz_seconds" in
                  ''|*[!0-9]*) echo "usage: ./test.sh --fuzz SECONDS [TARGET ...]" >&2; exit 2 ;;
                esac
                KEST_BUILD_DIR="$KEST_ROOT/build-fuzz"
                KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_FUZZ=ON -DKEST_BUILD_TESTS=OFF
                                 -DKEST_BUILD_BENCH=OFF -DKEST_WERROR=OFF
                                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
    --sanitize) KEST_BUILD_DIR="$KEST_ROOT/build-sanitize"
                KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_SANITIZE=ON -DKEST_BUILD_BENCH=OFF) ;;
    --tsan)     KEST_BUILD_DIR="$KEST_ROOT/build-tsan"
                KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_TSAN=ON -DKEST_BUILD_BENCH=OFF) ;;
    *) ctest_args+=("$a") ;;
  esac
done
source "$KEST_ROOT/tools/setup.sh"

if [ -n "$fuzz_seconds" ]; then
  KEST_PACKAGES+=("${KEST_FUZZ_PACKAGES[@]}")
  kest_install_packages
  kest_configure >/dev/null
  cmake --build "$KEST_BUILD_DIR" -j "$(nproc 2>/dev/null || echo 2)" --target kest_fuzz
  # The remaining arguments name targets to run (all when none).
  exec "$KEST_ROOT/tools/run_fuzz.sh" "$KEST_BUILD_DIR" "$fuzz_seconds" "${ctest_args[@]}"
fi

kest_install_packages
kest_build
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$KEST_ROOT/tools/tsan.supp}
cd "$KEST_BUILD_DIR"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "${ctest_args[@]}"
