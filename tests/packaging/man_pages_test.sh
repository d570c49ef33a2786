#!/usr/bin/env bash
# Every manual page in a folder renders, and without a single warning.
#   man_pages_test.sh PATH-OF-MAN FOLDER
set -euo pipefail
man=$1
folder=$2
if [ ! -x "$man" ]; then
    echo "man is not installed (scripts/packages.sh lists the package that has it)" >&2
    exit 1
fi
pages=0
faults=0
for page in "$folder"/*.1.gz; do
    pages=$((pages + 1))
    # The encoding and width are fixed so that the check is the same everywhere.
    if ! warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 "$man" --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null); then
        echo "$page: does not render" >&2
        faults=$((faults + 1))
    elif [ -n "$warnings" ]; then
        echo "$page:" >&2
        echo "$warnings" >&2
        faults=$((faults + 1))
    fi
done
[ "$pages" -gt 0 ] || { echo "no manual pages in $folder" >&2; exit 1; }
echo "$pages pages, $faults with faults"
[ "$faults" = 0 ]
