# Sourced by the build and test scripts: the job count, the configure step
# with its announcement, the compiler cache, and elapsed-time lines.

# QZ_JOBS: how many compile jobs (default: the machine's cores).
qz_jobs() {
  local jobs=${QZ_JOBS:-$(nproc)}
  if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$((10#$jobs))" -lt 1 ]; then
    echo "QZ_JOBS must be a whole number of jobs above 0, got '$jobs'" >&2
    exit 2
  fi
  echo "$((10#$jobs))"
}

# "4 min 7 s", or "42 s" under a minute.
qz_duration() {
  local s=$1
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# The compiler-cache options for cmake, when ccache is installed
# (QZ_CCACHE=0 leaves it out).
qz_launcher_args() {
  if [ "${QZ_CCACHE:-1}" != "0" ] && command -v ccache >/dev/null 2>&1; then
    echo "-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
  fi
}

# qz_configure <root> <build folder name> [cmake options...]: one line, then a
# quiet configure (its errors still reach the terminal).
qz_configure() {
  local root=$1 dir=$2
  shift 2
  echo "configuring $dir/ …"
  # shellcheck disable=SC2046
  cmake -S "$root" -B "$root/$dir" -G Ninja $(qz_launcher_args) "$@" >/dev/null
}

# The settings a fresh build/ gets from the scripts: combined sources (CMake's
# unity build) and line tables only, the quickest full build. A build/ that
# is configured already keeps its own (a build of one's own for work on the
# code compiles each source by itself).
qz_fresh_build_args() {
  local root=$1
  [ -f "$root/build/CMakeCache.txt" ] || echo "-DCMAKE_UNITY_BUILD=ON -DQZ_DEBUG_INFO=lines"
}
