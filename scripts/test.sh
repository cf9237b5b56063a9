#!/bin/bash
# Builds and runs every test: the host build, the host build under address
# and undefined-behaviour sanitizers, the command-execution tests under the
# thread sanitizer, the ARM board build under emulation, and the Qt
# conformance probes against the stand-in SDK.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
"$ROOT/scripts/bootstrap.sh"

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
status=0

configure_and_test() {   # NAME CTEST-ARGS -- CMAKE-ARGS...
    local name=$1; shift
    local ctest_args=$1; shift
    local dir="$ROOT/build-$name"
    echo "=== $name"
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$JOBS"
    # shellcheck disable=SC2086
    if ! ctest --test-dir "$dir" -j "$JOBS" --timeout 300 $ctest_args; then
        echo "=== $name: FAILED"
        status=1
    fi
}

configure_and_test host ""
configure_and_test asan "" -DPANEL_SANITIZE=address,undefined
configure_and_test tsan "-L tsan" -DPANEL_SANITIZE=thread
configure_and_test arm "" \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/arm-linux-gnueabi.cmake"

echo "=== Qt 4.8 conformance probes against the stand-in SDK"
probes=${PANEL_CONFORMANCE_PROBES:-}
if [ -z "$probes" ]; then
    probes=$(grep -v '^#' "$ROOT/../shared/qt48-conformance/probes.list" | tr '\n' ' ')
fi
if ! PROBES="$probes" "$ROOT/../shared/qt48-conformance/diff.sh" "$ROOT/build-host/qt-sdk"; then
    echo "=== conformance: FAILED"
    status=1
fi

[ $status -eq 0 ] && echo "=== all tests passed"
exit $status
