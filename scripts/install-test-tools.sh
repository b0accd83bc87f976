#!/usr/bin/env bash
# Installs the glTF validator, an oracle for the exporter's tests, from npm
# into .cache/gltf-validator (once); node and npm come from the system's
# packages unless a node with its npm is there already. Without them, or
# without a network, the export test that needs the validator is skipped.
# Safe to run again; never fails the caller.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
validator="$root/.cache/gltf-validator"
[ -f "$validator/node_modules/gltf-validator/package.json" ] && exit 0
if ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  { $sudo apt-get update -q && $sudo apt-get install -y -q --no-install-recommends nodejs npm; } ||
    echo "install-test-tools: node and npm could not be installed"
fi
if command -v npm >/dev/null 2>&1 &&
  timeout 300 npm install --prefix "$validator" --no-audit --no-fund --loglevel=error \
    gltf-validator@2.0.0-dev.3.10 >/dev/null; then
  echo "install-test-tools: gltf-validator installed in .cache/gltf-validator"
else
  echo "install-test-tools: gltf-validator could not be installed: the glTF validator test will be skipped"
fi
exit 0
