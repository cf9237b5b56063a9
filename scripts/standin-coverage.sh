#!/bin/bash
# What share of the Qt stand-in (platform/qt) the suite reaches: builds the
# PC configuration with gcov instrumentation into a build folder of its own,
# runs the host tests and every recorded Qt 4.8 probe of
# ../shared/qt48-conformance against its stand-in SDK, and reports the
# executable lines of each stand-in file that ran, and of all together.
#
#   scripts/standin-coverage.sh [--unrun] [BUILD-FOLDER]   (default build-coverage)
#
# --unrun also lists the functions that never ran. A developer's tool: the
# test command does not run it. A failing test or probe is reported and
# still counted (the lines it reached ran). PANEL_COVERAGE_JOBS: parallel
# jobs (default 4).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
report_args=()
if [ "${1:-}" = --unrun ]; then
    report_args+=(--unrun)
    shift
fi
BUILD=$(realpath -m "${1:-$ROOT/build-coverage}")
JOBS=${PANEL_COVERAGE_JOBS:-4}
conformance="$ROOT/../shared/qt48-conformance"

"$ROOT/scripts/bootstrap.sh"
# The C++ code is instrumented (the stand-in, and its inline code where
# others use it), at -O0 so that each line's count is that line's. The C
# programs stay as they are: their fault tests hold every line they print.
# The instrumentation's own run-time stays out of the plug-ins' symbols.
link="--coverage -Wl,--exclude-libs,libgcov.a"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DPANEL_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g -DNDEBUG" -DCMAKE_CXX_FLAGS=--coverage \
    "-DCMAKE_EXE_LINKER_FLAGS=$link" "-DCMAKE_SHARED_LINKER_FLAGS=$link" \
    "-DCMAKE_MODULE_LINKER_FLAGS=$link" >/dev/null

# Counts of this run only; the meta-object code is generated anew, so that
# what the build asks of moc is counted on every run.
find "$BUILD" -name '*.gcda' -delete
find "$BUILD" -name 'moc_*.cpp' -delete
cmake --build "$BUILD" -j "$JOBS"

failed=()
echo "=== host tests"
ctest --test-dir "$BUILD" -j "$JOBS" --timeout 600 || failed+=(tests)

if [ -x "$conformance/run.sh" ]; then
    echo "=== recorded probes"
    probes=$(cat "$conformance"/probes*.list | grep -v '^#' | awk 'NF && !seen[$0]++' | tr '\n' ' ')
    out="$BUILD/probes"
    rm -rf "$out"
    PROBES="$probes" EXTRA_CXXFLAGS=--coverage "$conformance/run.sh" "$BUILD/qt-sdk" "$out" 2>/dev/null
    for p in $probes; do
        if ! diff <(grep -v '^msg:' "$conformance/golden/$p.txt") <(grep -v '^msg:' "$out/$p.txt") >/dev/null; then
            echo "probe $p differs from its recording"
            failed+=("probe:$p")
        fi
    done
else
    echo "recorded probes not found beside the checkout: not counted"
fi

echo "=== the Qt stand-in's executable lines that ran"
python3 "$ROOT/scripts/gcov-lines.py" "${report_args[@]}" "$ROOT/platform/qt" "$BUILD"
if [ ${#failed[@]} -gt 0 ]; then
    echo "standin-coverage.sh: failed: ${failed[*]} (their lines are counted all the same)"
    exit 1
fi
