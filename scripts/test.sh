#!/usr/bin/env bash
# Installs, builds and runs every test: the unit and program tests (g++),
# then the fuzz targets for a bounded time under ASan/UBSan (clang).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1

"$root/scripts/build.sh"
ctest --test-dir "$root/build" --output-on-failure --parallel "$jobs" --timeout 900

if [ "${QZ_SKIP_FUZZ:-0}" != "1" ]; then
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DQZ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$root/build-fuzz" --parallel "$jobs"
  ctest --test-dir "$root/build-fuzz" --output-on-failure --parallel "$jobs"
fi
