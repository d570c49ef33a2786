#!/usr/bin/env bash
# Runs a validator on a file and passes only when it finds no fault.
#   validate.sh NAME PATH-OF-NAME ARGS...
set -euo pipefail
name=$1
tool=$2
shift 2
if [ ! -x "$tool" ]; then
    echo "$name is not installed (scripts/packages.sh lists the package that has it)" >&2
    exit 1
fi
if [ "$name" = desktop-file-validate ]; then
    # It ends with 0 on warnings; a warning is a fault here, a hint is not.
    said=$("$tool" --no-hints "$@" 2>&1) || { echo "$said"; exit 1; }
    [ -z "$said" ] || { echo "$said"; exit 1; }
    echo "valid: $*"
    exit 0
fi
exec "$tool" "$@"
