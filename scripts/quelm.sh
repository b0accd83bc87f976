#!/usr/bin/env bash
# On a fresh machine: installs, builds and runs the game. Arguments go to quelm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "$root/build/bin/quelm" "$@"
