#!/usr/bin/env bash
# Builds the programs and starts one of them in a window, in the data folder
# records/. Usage: ./run.sh [cardbase1|cardbase2|cardconv1|cardconv2] [options] [number]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/scripts/packages.sh"
cardbase_ensure_packages

program=cardbase2
case "${1:-}" in
    cardbase1|cardbase2|cardconv1|cardconv2) program="$1"; shift ;;
esac

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" --parallel "$(nproc)" --target "$program" data_files printout >/dev/null

# The data folder keeps the card files between runs; the delivered data
# files are put beside them.
mkdir -p "$here/records"
cp "$here/build/data/"*.FIG "$here/records/"
for f in "$here/build/data/"*.VGA "$here/build/data/"*.DAT; do
    [ -e "$f" ] && cp "$f" "$here/records/"
done
cd "$here/records"
exec "$here/build/${program%?}/$program" "$@"
