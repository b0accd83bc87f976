# Sourced by the build and test scripts: the job count, the configure step
# with its announcement, the compiler cache, and elapsed-time lines.

# The memory one compile job may take at its peak, in MiB. The heaviest
# combined-sources batch measured, eight of the engine's tests at -Og -g1 with
# their precompiled header, peaks at 1789 MiB ("Maximum resident set size" of
# /usr/bin/time -v; the others measured, the largest of each target, 0.5 to
# 1.4 GiB; the libraries' batches of sixteen, the engine's heaviest, 1697 MiB),
# and the margin covers the batches that grow. Batches of four lower
# the peak by only 11 to 18 per cent (most of it is one heavy source's) for 22
# to 28 per cent more compile time, so the tests keep batches of eight.
# Measure again when the heavy tests grow: in a unity build, run the commands
# that `ninja -t commands -s <output>` prints for the tests' precompiled
# header and then for a batch object under /usr/bin/time -v (ninja itself
# would first build the programs the tests depend on).
QZ_JOB_MIB=2048

# QZ_JOBS: how many compile jobs. By default the smaller of the cores and the
# jobs that the available memory (MemAvailable of /proc/meminfo) holds at
# QZ_JOB_MIB each, but at least one; when memory is the bound a line on
# standard error says so. QZ_MEMINFO reads another file instead of
# /proc/meminfo (the scripts' tests).
qz_jobs() {
  if [ -n "${QZ_JOBS:-}" ]; then
    local jobs=$QZ_JOBS
    if ! [[ "$jobs" =~ ^[0-9]+$ ]] || [ "$((10#$jobs))" -lt 1 ]; then
      echo "QZ_JOBS must be a whole number of jobs above 0, got '$jobs'" >&2
      exit 2
    fi
    echo "$((10#$jobs))"
    return
  fi
  local cores available_kib
  cores=$(nproc)
  available_kib=$(awk '$1 == "MemAvailable:" { print $2; exit }' "${QZ_MEMINFO:-/proc/meminfo}" 2>/dev/null)
  if ! [[ "$available_kib" =~ ^[0-9]+$ ]]; then
    echo "$cores"
    return
  fi
  local by_memory=$((available_kib / (QZ_JOB_MIB * 1024)))
  [ "$by_memory" -ge 1 ] || by_memory=1
  if [ "$by_memory" -ge "$cores" ]; then
    echo "$cores"
    return
  fi
  LC_ALL=C awk -v jobs="$by_memory" -v cores="$cores" -v kib="$available_kib" -v mib="$QZ_JOB_MIB" 'BEGIN {
    printf "compile jobs: %d (%d cores, %.1f GiB available, about %.1f GiB a job; QZ_JOBS sets it)\n",
           jobs, cores, kib / 1048576, mib / 1024 }' >&2
  echo "$by_memory"
}

# How many tests run side by side: QZ_JOBS when set, else the cores (a test
# takes far less memory than a compile job).
qz_test_jobs() {
  if [ -n "${QZ_JOBS:-}" ]; then qz_jobs; else nproc; fi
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
