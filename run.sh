#!/usr/bin/env bash
# Sets up a Debian machine (as root: installs missing packages), builds a Release
# build in build/ and runs DabbetHunter on the bundled data/.
# Arguments after -- go to the program.
set -euo pipefail
KEST_ROOT=$(cd "$(dirname "$0")" && pwd)
KEST_BUILD_DIR="$KEST_ROOT/build"
KEST_CMAKE_ARGS=(-DCMAKE_BUILD_TYPE=Release)
source "$KEST_ROOT/tools/setup.sh"

args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; args=("$@"); break; fi
  shift
done

kest_install_packages
kest_build
exec "$KEST_BUILD_DIR/Code/DabbetHunter" --data "$KEST_ROOT/data" "${args[@]}"
