#!/usr/bin/env bash
# Compiles every GLSL file in a folder with the reference validator.
# Files are named NAME.STAGE.glsl (vert, frag, comp, ...); a comment line
# "// variants: A,B | C" among the first three lines also checks each listed
# set of #defines (the defines go right after the #version line). Snippets
# (NAME.inc.glsl) are checked through the files that #include them.
set -euo pipefail
dir=${1:?usage: check-shaders.sh <folder>}
dir=$(cd "$dir" && pwd)
shopt -s nullglob
files=("$dir"/*.glsl)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
checked=0
nfiles=0
for f in "${files[@]}"; do
  case "$f" in *.inc.glsl) continue ;; esac
  nfiles=$((nfiles + 1))
  base=$(basename "$f" .glsl)
  stage=${base##*.}
  variants=("")
  if head -n 3 "$f" | grep -q '^// variants:'; then
    IFS='|' read -r -a listed <<<"$(head -n 3 "$f" | grep '^// variants:' | sed 's#^// variants:##')"
    variants+=("${listed[@]}")
  fi
  for v in "${variants[@]}"; do
    defines=""
    IFS=',' read -r -a names <<<"$v"
    for n in "${names[@]}"; do
      n=$(echo "$n" | xargs)
      [ -n "$n" ] && defines+="#define $n"$'\n'
    done
    src="$tmp/$base.glsl"
    # A #line after the defines keeps the messages on the file's own line numbers.
    awk -v defs="$defines" '{ print } /^[ \t]*#version/ && !done { if (defs != "") printf "%s#line %d\n", defs, NR + 1; done = 1 }' "$f" >"$src"
    # The validator takes in #include'd snippets only when it builds SPIR-V
    # for OpenGL (-G), which also holds the file to that target's rules.
    extra=()
    if grep -q '^[[:space:]]*#include' "$f"; then extra=(-G -o "$tmp/out.spv"); fi
    if ! glslangValidator -S "$stage" -I"$dir" "${extra[@]}" "$src" >"$tmp/log" 2>&1; then
      echo "shader check failed: $f${v:+ (variant:$v)}"
      sed "s#$src#$f#g" "$tmp/log"
      status=1
    fi
    checked=$((checked + 1))
  done
done
echo "checked $nfiles shader files in $checked variants"
exit $status
