#!/usr/bin/env bash
# Fails when a source file includes a header from a folder that its own layer may not use.
#   check_layers.sh [SOURCE_ROOT]   checks the tree (default: the project folder)
#   check_layers.sh --self-test     shows that an upward include is caught
# Each layer is a folder; the table names the folders its files may include from. Folders that are
# not layers (tests, bench, fuzz) may include anything.
set -uo pipefail

declare -A allowed=(
  [platform]="platform"
  [formula]="platform formula"
  [fileformats]="platform formula fileformats"
  [widgets]="platform formula fileformats widgets"
  [commands]="platform formula fileformats widgets commands"
  [app]="platform formula fileformats widgets commands app"
  [help]="help"
  [sender]="platform sender"
)

check_tree() {
  local root="$1" status=0 layer file line target top
  for layer in "${!allowed[@]}"; do
    [ -d "$root/$layer" ] || continue
    while IFS= read -r -d '' file; do
      while IFS=: read -r line target; do
        top="${target%%/*}"
        # Only the project's own folders count: <vector>, "QString" and the like do not.
        [ -n "${allowed[$top]+x}" ] || continue
        case " ${allowed[$layer]} " in
          *" $top "*) ;;
          *) echo "${file#"$root"/}:$line: layer '$layer' may not include '$target'"; status=1 ;;
        esac
      done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
    done < <(find "$root/$layer" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
  done
  return "$status"
}

if [ "${1:-}" = "--self-test" ]; then
  tmp="$(mktemp -d)"; trap 'rm -rf "$tmp"' EXIT
  mkdir -p "$tmp/platform" "$tmp/formula" "$tmp/widgets"
  printf '#include "platform/a.h"\n#include <vector>\n' > "$tmp/formula/ok.h"
  printf '#include "formula/ok.h"\n#include "platform/a.h"\n' > "$tmp/widgets/ok.cpp"
  check_tree "$tmp" || { echo "self-test: a tree without upward includes was refused"; exit 1; }
  printf '#include "platform/a.h"\n  #  include "widgets/ok.h"\n' > "$tmp/formula/up.cpp"
  out="$(check_tree "$tmp")" && { echo "self-test: an upward include was not caught"; exit 1; }
  [ "$out" = "formula/up.cpp:2: layer 'formula' may not include 'widgets/ok.h'" ] || { echo "self-test: unexpected report: $out"; exit 1; }
  echo "self-test: the upward include was caught"
  exit 0
fi

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
if check_tree "$root"; then echo "layers: no file includes a folder above its own"; else exit 1; fi
