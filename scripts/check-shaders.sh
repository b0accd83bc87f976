#!/usr/bin/env bash
# Compiles every GLSL file in a folder with the reference validator.
# Files are named NAME.STAGE.glsl (vert, frag, comp, ...); a comment line
# "// variants: A,B | C" among the first three lines also checks each listed
# set of #defines (the defines go right after the #version line). Snippets
# (NAME.inc.glsl) are checked through the files that #include them.
# The checks run side by side (QZ_JOBS at a time, default: the cores); the
# report lists the failures in file and variant order.
set -euo pipefail
dir=${1:?usage: check-shaders.sh <folder>}
dir=$(cd "$dir" && pwd)
jobs=${QZ_JOBS:-$(nproc)}
shopt -s nullglob
files=("$dir"/*.glsl)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# check <number> <file> <variant>: one validator run; its report, if it
# fails, goes to $tmp/<number>.fail.
check() {
  local n=$1 f=$2 v=$3 base stage defines src extra names name
  base=$(basename "$f" .glsl)
  stage=${base##*.}
  defines=""
  IFS=',' read -r -a names <<<"$v"
  for name in "${names[@]}"; do
    name=$(echo "$name" | xargs)
    [ -n "$name" ] && defines+="#define $name"$'\n'
  done
  mkdir -p "$tmp/$n"
  src="$tmp/$n/$base.glsl"
  # A #line after the defines keeps the messages on the file's own line numbers.
  awk -v defs="$defines" '{ print } /^[ \t]*#version/ && !done { if (defs != "") printf "%s#line %d\n", defs, NR + 1; done = 1 }' "$f" >"$src"
  # The validator takes in #include'd snippets only when it builds SPIR-V
  # for OpenGL (-G), which also holds the file to that target's rules.
  extra=()
  if grep -q '^[[:space:]]*#include' "$f"; then extra=(-G -o "$tmp/$n/out.spv"); fi
  if ! glslangValidator -S "$stage" -I"$dir" "${extra[@]}" "$src" >"$tmp/$n/log" 2>&1; then
    { echo "shader check failed: $f${v:+ (variant:$v)}"; sed "s#$src#$f#g" "$tmp/$n/log"; } >"$tmp/$n.fail"
  fi
}

checked=0
nfiles=0
pids=()
for f in "${files[@]}"; do
  case "$f" in *.inc.glsl) continue ;; esac
  nfiles=$((nfiles + 1))
  variants=("")
  if head -n 3 "$f" | grep -q '^// variants:'; then
    IFS='|' read -r -a listed <<<"$(head -n 3 "$f" | grep '^// variants:' | sed 's#^// variants:##')"
    variants+=("${listed[@]}")
  fi
  for v in "${variants[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    check "$checked" "$f" "$v" &
    pids+=($!)
    checked=$((checked + 1))
  done
done
for p in "${pids[@]}"; do wait "$p"; done

status=0
for ((n = 0; n < checked; n++)); do
  if [ -f "$tmp/$n.fail" ]; then
    cat "$tmp/$n.fail"
    status=1
  fi
done
echo "checked $nfiles shader files in $checked variants"
exit $status
