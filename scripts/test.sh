#!/bin/bash
# Builds and runs every test: the host build, the host build under address
# and undefined-behaviour sanitizers, the command-execution tests under the
# thread sanitizer, the ARM board build under emulation, the system tests
# on an emulated board with a real kernel, the fuzz targets (clang) over
# their corpora with a short bounded run each, and the Qt conformance
# probes and header shapes against the stand-in SDK.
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
    # Our checks hold the code to no warnings; a user's build only shows them.
    cmake -S "$ROOT" -B "$dir" -G Ninja -DPANEL_WERROR=ON "$@" >/dev/null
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
echo "=== board"
if ! "$ROOT/scripts/board-test.sh" "$ROOT/build-arm"; then
    echo "=== board: FAILED"
    status=1
fi

configure_and_test fuzz "" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPANEL_FUZZ=ON

echo "=== Qt 4.8 conformance probes against the stand-in SDK"
# Every recorded probe the stand-in matches: those of probes.list and
# probes-pending.list, and those of probes-next.list named here (the shared
# folder is not ours to edit; once a probe moves to probes.list, its name
# here is a harmless repeat).
matched_next_probes="xmlmore"
conformance="$ROOT/../shared/qt48-conformance"
if [ ! -x "$conformance/diff.sh" ]; then
    echo "conformance probes not found beside the checkout: skipped"
else
    probes=${PANEL_CONFORMANCE_PROBES:-}
    if [ -z "$probes" ]; then
        for list in probes.list probes-pending.list; do
            if [ -f "$conformance/$list" ]; then
                probes+=" $(grep -v '^#' "$conformance/$list" | tr '\n' ' ')"
            fi
        done
        probes=$(echo "$probes $matched_next_probes" | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')
    fi
    if ! PROBES="$probes" "$conformance/diff.sh" "$ROOT/build-host/qt-sdk"; then
        echo "=== conformance: FAILED"
        status=1
    fi
fi

echo "=== Qt 4.8 header shapes of the stand-in SDK"
# What real Qt 4.8 refuses to compile, the stand-in's headers refuse too.
if [ ! -x "$conformance/shape.sh" ]; then
    echo "conformance header shapes not found beside the checkout: skipped"
elif ! "$conformance/shape.sh" "$ROOT/build-host/qt-sdk"; then
    echo "=== shapes: FAILED"
    status=1
fi

[ $status -eq 0 ] && echo "=== all tests passed"
exit $status
