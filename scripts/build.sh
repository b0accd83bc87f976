#!/usr/bin/env bash
# Installs the packages (when missing), configures and builds everything in
# build/: both programs, the tests and the benchmarks.
# Usage: scripts/build.sh [extra cmake -D options]
# QZ_JOBS sets the number of compile jobs (default: the cores, as far as the
# available memory holds them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-common.sh"
jobs=$(qz_jobs)
start=$SECONDS
"$root/scripts/install-deps.sh"
# shellcheck disable=SC2046
qz_configure "$root" build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(qz_fresh_build_args "$root") "$@"
cmake --build "$root/build" --parallel "$jobs"
echo "built everything in build/ in $(qz_duration $((SECONDS - start))) ($jobs jobs)"
