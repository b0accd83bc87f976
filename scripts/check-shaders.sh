#!/usr/bin/env bash
# Compiles every GLSL file in a folder with the reference validator.
# Files are named NAME.STAGE.glsl (vert, frag, comp, ...); a first-line
# comment "// variants: A,B | C" also checks each listed #define set.
set -euo pipefail
dir=${1:?usage: check-shaders.sh <folder>}
shopt -s nullglob
files=("$dir"/*.glsl)
status=0
for f in "${files[@]}"; do
  base=$(basename "$f" .glsl)
  stage=${base##*.}
  variants=("")
  if head -n 3 "$f" | grep -q '^// variants:'; then
    IFS='|' read -r -a variants <<<"$(head -n 3 "$f" | grep '^// variants:' | sed 's#^// variants:##')"
    variants=("" "${variants[@]}")
  fi
  for v in "${variants[@]}"; do
    defs=()
    IFS=',' read -r -a names <<<"$v"
    for n in "${names[@]}"; do
      n=$(echo "$n" | xargs)
      [ -n "$n" ] && defs+=("-D$n")
    done
    if ! glslangValidator -S "$stage" "${defs[@]}" "$f" >/tmp/glslang.$$ 2>&1; then
      echo "shader check failed: $f ${defs[*]}"
      cat /tmp/glslang.$$
      status=1
    fi
  done
done
rm -f /tmp/glslang.$$
echo "checked ${#files[@]} shader files"
exit $status
