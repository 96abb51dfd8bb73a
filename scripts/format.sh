#!/usr/bin/env bash
# Formats every C++ source of the project with the project's .clang-format.
# Usage: scripts/format.sh [--check] [file...]
#   --check  rewrites nothing: lists the files whose formatting differs and fails if any does.
#   Without files: every .h and .cpp that git tracks or would add (build folders are ignored).
set -euo pipefail
cd "$(dirname "$0")/.."

CHECK=0
if [[ "${1:-}" == "--check" ]]; then
    CHECK=1
    shift
fi

# shellcheck source=scripts/deps.sh
source scripts/deps.sh
if ! command -v clang-format >/dev/null; then
    vornix_install_deps clang-format
fi

files=("$@")
if ((${#files[@]} == 0)); then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' |
        while read -r f; do [[ -f $f ]] && echo "$f"; done)
fi
((${#files[@]} > 0)) || exit 0

if ((CHECK == 0)); then
    printf '%s\0' "${files[@]}" | xargs -0 clang-format -i
    exit 0
fi
unformatted=()
for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
        unformatted+=("$f")
    fi
done
if ((${#unformatted[@]} > 0)); then
    echo "formatting differs from .clang-format in ${#unformatted[@]} file(s); scripts/format.sh fixes them:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "formatting: ${#files[@]} files as .clang-format has them"
