# What the build scripts share (sourced, never run; the script sets TAVRIN_ROOT first): where the compiler cache lives,
# how a build folder is configured, and how the test command's parts are timed.

# The compiler cache: every build (native, fuzz, sanitizers, Windows, packages) compiles
# through ccache (CMakeLists.txt sets it as the compiler launcher), into one cache kept
# outside the clone, like the FFmpeg builds: a fresh clone right after a run compiles
# almost nothing. TAVRIN_CCACHE_DIR picks another folder; a user who cannot write below
# /var/cache gets one in their own cache folder.
tavrin_compiler_cache() {
  local dir=${TAVRIN_CCACHE_DIR:-/var/cache/tavrin-ccache}
  if ! mkdir -p "$dir" 2>/dev/null || [ ! -w "$dir" ]; then
    dir=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-ccache
    mkdir -p "$dir"
  fi
  export CCACHE_DIR=$dir
  # Room for every build of a few versions of the tree.
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
}
tavrin_compiler_cache

# Configures the build folder $1 from the tree $TAVRIN_ROOT with the CMake arguments
# that follow (a build type, options, a toolchain), in Ninja where it is installed. A
# folder configured before keeps its own choices but the one that follows the run
# (-DTAVRIN_WERROR=…), and is only brought up to date. Quiet unless it fails.
tavrin_configure() {
  local build=$1
  shift
  local generator=() again=() arg
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$TAVRIN_ROOT" -B "$build" "${generator[@]}" "$@" >/dev/null
  else
    for arg in "$@"; do
      [[ $arg == -DTAVRIN_WERROR=* ]] && again+=("$arg")
    done
    cmake -S "$TAVRIN_ROOT" -B "$build" "${again[@]}" >/dev/null
  fi
}

# Configures the build folder $1 with Clang and the sanitizers $2 ("address,undefined" or
# "thread"), at -O1 with line tables alone: the reports name every line, and the build
# takes half the time of -O2 -g. The address build also holds the fuzz targets, its
# modules built with the fuzzer's coverage (which costs its tests little), so that one
# build serves both scripts/sanitize.sh and scripts/fuzz.sh.
tavrin_configure_sanitized() {
  local build=$1 sanitizers=$2 fuzz=OFF
  [ "$sanitizers" = "address,undefined" ] && fuzz=ON
  CC=clang CXX=clang++ tavrin_configure "$build" -DCMAKE_BUILD_TYPE=Sanitize \
    -DCMAKE_CXX_FLAGS_SANITIZE="-O1 -gline-tables-only -DNDEBUG" \
    -DTAVRIN_SANITIZE="$sanitizers" -DTAVRIN_FUZZ=$fuzz -DTAVRIN_BUILD_BENCH=OFF -DTAVRIN_WERROR=ON
}

# The builds' -Werror: on in CI, where a warning fails the run, off elsewhere.
tavrin_werror() {
  if [ "${CI:-}" = "true" ]; then echo ON; else echo OFF; fi
}

# The test command's parts and their times: `tavrin_part_done LABEL START` adds a line
# to $TAVRIN_TIMES (when set) with the seconds since START (from `date +%s`).
tavrin_part_done() {
  [ -n "${TAVRIN_TIMES:-}" ] || return 0
  printf '%s\t%s\n' "$1" "$(( $(date +%s) - $2 ))" >>"$TAVRIN_TIMES"
}
