#!/usr/bin/env bash
# Sets up a Debian machine (as root: installs missing packages), builds a Release
# build in build/ (the tests and benchmarks too) and runs DabbetHunter on the bundled
# data/. Every argument goes to the program, with or without a "--" in front:
#   ./run.sh --frames 5    is    ./run.sh -- --frames 5
set -euo pipefail
KEST_ROOT=$(cd "$(dirname "$0")" && pwd)
KEST_BUILD_DIR="$KEST_ROOT/build"
KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
source "$KEST_ROOT/tools/setup.sh"

args=("$@")
# The first lone "--" only separates run.sh's arguments from the program's (it has none).
if [ ${#args[@]} -gt 0 ] && [ "${args[0]}" = "--" ]; then args=("${args[@]:1}"); fi

kest_install_packages
kest_build_quiet
exec "$KEST_BUILD_DIR/Code/DabbetHunter" --data "$KEST_ROOT/data" "${args[@]}"
