#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of
# it; lists the offending lines. Build directories are not looked at. Pass
# --fix to rewrite the files instead.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

clang_format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format not found" >&2
  exit 2
fi

# Tracked and new files alike; what .gitignore names (the build trees) is left
# out. Outside a git checkout, every build* and out folder is.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.h' '*.cpp')
else
  mapfile -d '' files < <(find . \( -path './build*' -o -path './out' -o -path './.git' \) -prune -o \
    -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
fi
if ((${#files[@]} == 0)); then
  echo "check-format: no C++ files"
  exit 0
fi

if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i --style=file "${files[@]}"
  exit 0
fi

if "$clang_format" --dry-run -Werror --style=file "${files[@]}"; then
  echo "check-format: ${#files[@]} files formatted"
else
  echo "check-format: files above are not formatted; run scripts/check-format.sh --fix" >&2
  exit 1
fi
