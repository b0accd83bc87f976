#!/usr/bin/env bash
# Installs, builds and runs every test: the unit and program tests (g++),
# a build-only check of the game logic as combined sources (g++, -O0),
# the unit tests of the lower packages again under ASan/UBSan (g++, -O1),
# then the fuzz targets for a bounded time under ASan/UBSan (clang).
# Every build treats warnings as errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-common.sh"
jobs=$(qz_jobs)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1
# Each fuzz target runs QZ_FUZZ_SECONDS seconds (15 unless set; CI keeps 15).
# A longer local run: QZ_FUZZ_SECONDS=600 scripts/test.sh
fuzz_seconds=${QZ_FUZZ_SECONDS:-15}
if ! [[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || [ "$fuzz_seconds" -lt 1 ]; then
  echo "QZ_FUZZ_SECONDS must be a whole number of seconds above 0, got '$fuzz_seconds'" >&2
  exit 2
fi
fuzz_seconds=$((10#$fuzz_seconds))

"$root/scripts/build.sh" -DQZ_WERROR=ON
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs" --timeout 900

if [ "${QZ_SKIP_UNITY:-0}" != "1" ]; then
  # Build only: the game logic and its tests as combined sources (CMake's
  # unity build, default batches), where two sources that give one name to
  # different helpers in their unnamed namespaces no longer compile. No
  # optimiser and no debug information: only the names matter here.
  cmake -S "$root" -B "$root/build-unity" -G Ninja -DCMAKE_UNITY_BUILD=ON -DQZ_WERROR=ON -DQZ_BENCHMARKS=OFF \
        -DQZ_TEST_PACKAGES=qz_game -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 >/dev/null
  cmake --build "$root/build-unity" --parallel "$jobs" --target qz_game qz_game_tests
fi

if [ "${QZ_SKIP_SANITIZE:-0}" != "1" ]; then
  # Only the test programs of these packages are built and run.
  sanitized=(qz_core qz_formats qz_platform qz_game)
  cmake -S "$root" -B "$root/build-san" -G Ninja -DQZ_SANITIZE=ON -DQZ_WERROR=ON -DQZ_BENCHMARKS=OFF \
        "-DQZ_TEST_PACKAGES=$(IFS=';'; echo "${sanitized[*]}")" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" >/dev/null
  cmake --build "$root/build-san" --parallel "$jobs" --target "${sanitized[@]/%/_tests}"
  # Left out here: the random poses' joint manipulators do host float
  # arithmetic on console words that are NaN to the host, and which NaN comes
  # out depends on the compiler's operand order, which the instrumentation
  # changes; the test runs in the plain build above.
  UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-san" --output-on-failure --parallel "$jobs" --timeout 900 -L '^unit$' \
          -E '^Pose\.MatchesThePlainEvaluationOnRandomPoses$'
fi

if [ "${QZ_SKIP_FUZZ:-0}" != "1" ]; then
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DQZ_FUZZ=ON -DQZ_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQZ_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build "$root/build-fuzz" --parallel "$jobs"
  # A target's run ends by itself after its time; the limit only catches a hang.
  ctest --test-dir "$root/build-fuzz" --output-on-failure --parallel "$jobs" --timeout $((fuzz_seconds + 300))
fi
