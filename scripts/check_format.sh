#!/usr/bin/env bash
# Every C++ file of the repository in the house style (.clang-format). The
# glyph table's pictures are fenced off inside their file.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "formatting: every C++ file in the house style"
