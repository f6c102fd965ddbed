#!/usr/bin/env bash
# Sets up a Debian machine like run.sh, builds, and runs every test with CTest.
#   ./test.sh              Release build in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviourSanitizer in build-sanitize/
#   ./test.sh --tsan       ThreadSanitizer in build-tsan/
# Further arguments go to ctest (for example -R Threading).
set -euo pipefail
KEST_ROOT=$(cd "$(dirname "$0")" && pwd)
KEST_BUILD_DIR="$KEST_ROOT/build"
KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
ctest_args=()
for a in "$@"; do
  case "$a" in
    --sanitize) KEST_BUILD_DIR="$KEST_ROOT/build-sanitize"
                KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_SANITIZE=ON -DKEST_BUILD_BENCH=OFF) ;;
    --tsan)     KEST_BUILD_DIR="$KEST_ROOT/build-tsan"
                KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEST_TSAN=ON -DKEST_BUILD_BENCH=OFF) ;;
    *) ctest_args+=("$a") ;;
  esac
done
source "$KEST_ROOT/tools/setup.sh"

kest_install_packages
kest_build
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
cd "$KEST_BUILD_DIR"
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "${ctest_args[@]}"
