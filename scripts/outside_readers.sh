#!/usr/bin/env bash
# Installs the readers of exchange files that we did not write, which the
# export tests check our files with: an ADIF parser from the npm registry
# (Debian packages none). Into build-outside/ of the source folder, where the
# tests look for it; CI runs this once before the tests. Python's csv and
# xml modules and xmllint come from Debian.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dest="$here/build-outside"
# The version the tests were written against.
adif_parser="adif-parser-ts@0.7.7"
mkdir -p "$dest"
if [ -f "$dest/node_modules/adif-parser-ts/package.json" ]; then
    exit 0
fi
cd "$dest"
[ -f package.json ] || printf '{ "name": "cardbase-outside-readers", "private": true }\n' >package.json
npm install --no-audit --no-fund --loglevel=error "$adif_parser" >/dev/null
echo "outside readers: $adif_parser in $dest"
