#!/usr/bin/env bash
# On a fresh machine: installs, builds the two programs (not the tests) and
# runs the game. Arguments go to quelm.
# QZ_JOBS sets the number of compile jobs (default: the cores, as far as the
# available memory holds them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/build-common.sh"
jobs=$(qz_jobs)
start=$SECONDS
"$root/scripts/install-deps.sh"
# shellcheck disable=SC2046
qz_configure "$root" build -DCMAKE_BUILD_TYPE=RelWithDebInfo $(qz_fresh_build_args "$root")
cmake --build "$root/build" --parallel "$jobs" --target quelm quelm-extract
echo "built quelm and quelm-extract in build/bin/ in $(qz_duration $((SECONDS - start))) ($jobs jobs)"
exec "$root/build/bin/quelm" "$@"
