# Shared set-up of run.sh and test.sh: Debian packages, then configure and build.
# Sourced, not run. Expects KEST_BUILD_DIR and KEST_CMAKE_ARGS to be set.

KEST_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache python3 python3-pil fonts-dejavu-core libsndfile1
  zlib1g-dev libpng-dev libjpeg-dev libstb-dev
  libogg-dev libvorbisidec-dev libmikmod-dev
  libbox2d-dev libtinyxml-dev libpugixml-dev nlohmann-json3-dev
  libepoxy-dev libgles-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libopenal-dev libcurl4-openssl-dev libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool twm strace libx11-dev libxdamage-dev
)
# Only for ./test.sh --fuzz: clang with libFuzzer and the sanitizer runtimes.
KEST_FUZZ_PACKAGES=(clang libclang-rt-14-dev)

kest_install_packages() {
  local missing=()
  for p in "${KEST_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Run this script as root once to install them." >&2
    return 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The generator of a new build folder: Ninja where it is installed (it compiles a target's files
# while the libraries the target links are still being built, so the cores stay busy, where
# make waits for each library in turn), else CMake's default. A folder that was configured
# before keeps the generator it has.
kest_configure() {
  local generator=()
  if [ ! -f "$KEST_BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
  fi
  cmake -S "$KEST_ROOT" -B "$KEST_BUILD_DIR" "${generator[@]}" "${KEST_CMAKE_ARGS[@]}"
}

kest_build() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  kest_configure >/dev/null &&
    cmake --build "$KEST_BUILD_DIR" -j "$jobs"
}

# As kest_build, but the build's progress lines go to a log in the build folder:
# one short line on success, the configure or compile errors on failure.
kest_build_quiet() {
  local jobs log
  jobs=$(nproc 2>/dev/null || echo 2)
  mkdir -p "$KEST_BUILD_DIR"
  log="$KEST_BUILD_DIR/build.log"
  echo "Building in $KEST_BUILD_DIR (log: $log)"
  if ! { kest_configure &&
         cmake --build "$KEST_BUILD_DIR" -j "$jobs"; } >"$log" 2>&1; then
    grep -v -E '^\[ *[0-9]+(%|/[0-9]+)\] (Built target|Building|Linking)|^-- ' "$log" >&2 || true
    echo "Build failed; the whole output is in $log" >&2
    return 1
  fi
}
