#!/usr/bin/env bash
# Installs, builds and runs every test: the unit and program tests (g++,
# built as combined sources), the unit tests of the lower packages and the
# game logic again under ASan/UBSan (g++, -O1), the tests of the code that
# starts threads under ThreadSanitizer (g++, -O1), then the fuzz targets for
# a bounded time under ASan/UBSan (clang). Every build treats warnings as
# errors. Every build takes the same number of compile jobs: QZ_JOBS, or the
# cores as far as the available memory holds them; the tests run one per
# core (or QZ_JOBS at a time).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-common.sh"
jobs=$(qz_jobs)
test_jobs=$(qz_test_jobs)
# The normal leg's build (scripts/build.sh) takes the same number.
export QZ_JOBS=$jobs
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
# Each fuzz target runs QZ_FUZZ_SECONDS seconds (10 unless set, as in CI).
# A longer local run: QZ_FUZZ_SECONDS=600 scripts/test.sh
fuzz_seconds=${QZ_FUZZ_SECONDS:-10}
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || [ "$fuzz_seconds" -lt 1 ]; then
  echo "QZ_FUZZ_SECONDS must be a whole number of seconds above 0, got '$fuzz_seconds'" >&2
  exit 2
fi
fuzz_seconds=$((10#$fuzz_seconds))

# Each leg prints its wall time at its end ("ci: normal leg 6 min 12 s").
run_start=$SECONDS
leg_start=$SECONDS
leg_done() {
  echo "ci: $1 leg $(qz_duration $((SECONDS - leg_start)))"
  leg_start=$SECONDS
}
# QZ_PRUNE_TREES=1 (CI sets it) deletes a leg's build folder once the leg has
# passed, so the run needs room for one folder at a time.
prune() {
  if [ "${QZ_PRUNE_TREES:-0}" = "1" ]; then
    rm -rf "${root:?}/$1"
    echo "ci: removed $1/"
  fi
}

# The normal leg: everything built once, as combined sources (CMake's unity
# build, default batches of eight), where two sources that give one name to
# different helpers in their unnamed namespaces no longer compile; then every
# test. Line tables only: a backtrace finds its lines, and full debug
# information would cost a third of the compile time. The sanitizer, thread
# and fuzz legs build as combined sources too (under the instrumentation a
# combined batch of eight compiles in about 40 % of the time of its sources
# one by one); whether each source compiles by itself is what a build of
# one's own checks, which compiles every source alone. QZ_SKIP_UNITY=1 builds
# each source on its own in every leg.
unity=ON
[ "${QZ_SKIP_UNITY:-0}" = "1" ] && unity=OFF
"$root/scripts/install-test-tools.sh"
"$root/scripts/build.sh" -DQZ_WERROR=ON -DCMAKE_UNITY_BUILD=$unity -DQZ_DEBUG_INFO=lines
ctest --test-dir "$root/build" --output-on-failure --parallel "$test_jobs" --timeout 900
leg_done normal
prune build

if [ "${QZ_SKIP_SANITIZE:-0}" != "1" ]; then
  # Only the test programs of these packages are built and run. Line tables
  # only, here and in the fuzz leg: a report still names the file and line of
  # every frame, inlined ones included, and full debug information would add
  # about a third to the compile time. The test programs link at fixed
  # addresses: the instrumented game tests hold millions of pointers that a
  # position-independent program would relocate at each of its thousands of
  # starts (a third of the start-up time).
  sanitized=(qz_core qz_formats qz_platform qz_game qz_game2)
  qz_configure "$root" build-san -DQZ_SANITIZE=ON -DQZ_WERROR=ON -DQZ_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=$unity \
        "-DQZ_TEST_PACKAGES=$(IFS=';'; echo "${sanitized[*]}")" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_EXE_LINKER_FLAGS=-no-pie
  cmake --build "$root/build-san" --parallel "$jobs" --target "${sanitized[@]/%/_tests}"
  # Left out here: the random poses' joint manipulators do host float
  # arithmetic on console words that are NaN to the host, and which NaN comes
  # out depends on the compiler's operand order, which the instrumentation
  # changes; the test runs in the plain build above.
  UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-san" --output-on-failure --parallel "$test_jobs" --timeout 900 -L '^unit$' \
          -E '^Pose\.MatchesThePlainEvaluationOnRandomPoses$'
  leg_done sanitizer
  prune build-san
fi

if [ "${QZ_SKIP_TSAN:-0}" != "1" ]; then
  # The thread leg: ThreadSanitizer over the tests of the code that starts
  # threads (the task pool, the extractor's workers, the store's writers, the
  # movie decoder and its channel, the level and title loaders and the travel
  # runs that load a level on the way, the engine's tick glue), with g++ at
  # -O1 and line tables only. Every source of the packages they link is built
  # under the instrumentation too, so that each hand-over between two threads
  # (a lock, a channel, a reference count) is seen by the checker; of the
  # tests, only these sources are built, which keeps the leg to a few
  # minutes. The decoder itself (qz-video) runs on the movie's thread, so its
  # tests run here too. Left out: the extractor's mapped-file tests (the
  # checker's signal handler blocks every signal while it runs, so after the
  # guard's jump out of the first SIGBUS the next one ends the process), and
  # the tests that start the program (named Quelm…, and the switches' edge
  # values): it draws through Mesa, whose threads and atomics are not
  # instrumented, and its first frame reports races inside the driver.
  thread_tests=(
    '/platform/tests/task_pool_test\.cpp$'
    '/qz-video/tests/'
    '/qz-extract/tests/workers_test\.cpp$'
    '/engine-cache/tests/store_test\.cpp$'
    '/qz-game/tests/(engine_glue/engine_glue|travel/space_travel_run)_test\.cpp$'
    '/qz-engine/tests/(app/crash_log|menu_render/front_end_requests|level/level_load|level/level_switch|app/switches|world/tfrag_light)_test\.cpp$'
    '/qz-engine/tests/(flight_render/flight_requests|movie_render/movie_render|thruster_render/flame_tables)_test\.cpp$'
    '/qz-engine/tests/(title_world/title_(travel|world)|travel_render/travel_(run|scenes|ship_run))_test\.cpp$'
  )
  threaded=(qz_platform qz_video qz_extract engine_cache qz_game qz_engine)
  qz_configure "$root" build-tsan -DQZ_TSAN=ON -DQZ_WERROR=ON -DQZ_BENCHMARKS=OFF -DCMAKE_UNITY_BUILD=$unity \
        "-DQZ_TEST_PACKAGES=$(IFS=';'; echo "${threaded[*]}")" \
        "-DQZ_TEST_SOURCES=$(IFS='|'; echo "${thread_tests[*]}")" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1"
  cmake --build "$root/build-tsan" --parallel "$jobs" --target "${threaded[@]/%/_tests}"
  # The first report fails its test, with the stacks of both accesses and,
  # for a lock-order report, of where each lock was taken. The fatal signals
  # go to the program's own handlers (the crash log's tests raise them).
  # This compiler's checker cannot start where the kernel spreads mappings
  # over more than 28 random bits: then the leg lowers the setting (as root)
  # or runs without address randomisation; where neither is allowed it says
  # so and the leg is left out.
  tsan_run=()
  rnd_bits=$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)
  if [ "$rnd_bits" -gt 28 ]; then
    if sysctl -qw vm.mmap_rnd_bits=28 2>/dev/null; then
      echo "ci: thread leg: vm.mmap_rnd_bits lowered from $rnd_bits to 28"
    elif setarch "$(uname -m)" -R true 2>/dev/null; then
      tsan_run=(setarch "$(uname -m)" -R)
    else
      tsan_run=(skip)
    fi
  fi
  if [ "${tsan_run[0]:-}" = "skip" ]; then
    echo "ci: thread leg left out: vm.mmap_rnd_bits is $rnd_bits (above 28) and neither lowering it nor turning off address randomisation is allowed here"
  else
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 handle_segv=0 handle_sigbus=0 handle_sigfpe=0" \
    "${tsan_run[@]}" ctest --test-dir "$root/build-tsan" --output-on-failure --parallel "$test_jobs" --timeout 900 -L '^unit$' \
          -E '(^|\.)Quelm|^Switches\.EdgeValuesRunWithoutAStop$'
  fi
  leg_done thread
  prune build-tsan
fi

if [ "${QZ_SKIP_FUZZ:-0}" != "1" ]; then
  qz_configure "$root" build-fuzz -DQZ_FUZZ=ON -DQZ_WERROR=ON -DCMAKE_UNITY_BUILD=$unity \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_DEBUG_INFO=lines \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQZ_FUZZ_SECONDS="$fuzz_seconds"
  cmake --build "$root/build-fuzz" --parallel "$jobs"
  # A target's run ends by itself after its time; the limit only catches a hang.
  ctest --test-dir "$root/build-fuzz" --output-on-failure --parallel "$test_jobs" --timeout $((fuzz_seconds + 300))
  leg_done fuzz
  prune build-fuzz
fi
echo "ci: every leg passed in $(qz_duration $((SECONDS - run_start))) ($jobs compile jobs, $test_jobs tests at a time)"
