#!/bin/bash
# Builds everything and shows the system at work on this machine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
"$ROOT/scripts/bootstrap.sh"
cmake -S "$ROOT" -B "$ROOT/build-host" -G Ninja >/dev/null
cmake --build "$ROOT/build-host" -j "$(nproc)"
for demo in "$ROOT"/scripts/demo.d/*.sh; do
    [ -e "$demo" ] || continue
    echo
    bash "$demo" "$ROOT" "$ROOT/build-host"
done
