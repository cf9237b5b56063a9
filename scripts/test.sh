#!/bin/bash
# Builds and runs every test: the host build, the host build under address
# and undefined-behaviour sanitizers, the command-execution tests under the
# thread sanitizer, the ARM board build under emulation, the system tests
# on an emulated board with a real kernel, the debug build (built, not
# run), the fuzz targets (clang) over their corpora with a short bounded
# run each, and the Qt conformance probes and header shapes against the
# stand-in SDK. Each stage is the workflow preset of that name in
# CMakePresets.json; its steps run one by one, so that a failing stage says
# which step failed, and every test is a CTest test.
#
# A stage that fails (to configure, to build or in its tests) is reported
# and the others still run (PANEL_TEST_STAGES="host debug" runs only those).
# The command ends with a table of the stages, a last line "N passed, M
# failed" over the tests of all stages (from CTest's JUnit results), and a
# non-zero status when anything failed. Builds and test runs use every core
# (CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL, when not set).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
"$ROOT/scripts/bootstrap.sh"

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
PRESETS=$ROOT/CMakePresets.json
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

status=0
all_passed=0
all_failed=0
summary=()

record() {   # STAGE RESULT TESTS START-SECONDS
    local took=$((SECONDS - $4))
    summary+=("$(printf '%-12s %-20s %-10s %dm%02ds' "$1" "$2" "$3" $((took / 60)) $((took % 60)))")
    case $2 in passed|skipped|built) ;; *) status=1 ;; esac
}

# The test step: the test preset's run, its totals from the JUnit file.
test_step() {   # STAGE PRESET START-SECONDS
    local junit="$LOGS/$1.xml" result=passed counts passed failed skipped tests=-
    if ! ctest --preset "$2" --output-junit "$junit"; then
        echo "=== $1: FAILED"
        result="FAILED (tests)"
    fi
    # The skipped tests' reasons go to the output; a missing file (CTest
    # did not get as far as writing it) leaves the count open.
    counts=$([ ! -f "$junit" ] || "$ROOT/scripts/ctest-results.py" "$junit") || counts=""
    if [ -n "$counts" ]; then
        read -r passed failed skipped <<<"$counts"
        all_passed=$((all_passed + passed))
        all_failed=$((all_failed + failed))
        if [ $((passed + failed)) -gt 0 ]; then
            tests="$passed/$((passed + failed))"
        elif [ "$result" = passed ] && [ "$skipped" -gt 0 ]; then
            result=skipped
        fi
    fi
    record "$1" "$result" "$tests" "$3"
}

stage() {   # STAGE
    local name=$1 start=$SECONDS type preset step steps
    mapfile -t steps < <("$ROOT/scripts/workflow-steps.py" "$PRESETS" "$name")
    echo "=== $name"
    for step in "${steps[@]}"; do
        read -r type preset <<<"$step"
        case $type in
            configure)
                # The presets hold the code to no warnings; a user's build only shows them.
                if ! cmake --preset "$preset" >/dev/null; then
                    echo "=== $name: FAILED to configure"
                    record "$name" "FAILED (configure)" - "$start"
                    return
                fi ;;
            build)
                if ! cmake --build --preset "$preset"; then
                    echo "=== $name: FAILED to build"
                    record "$name" "FAILED (build)" - "$start"
                    return
                fi ;;
            test)
                test_step "$name" "$preset" "$start"
                return ;;
        esac
    done
    record "$name" built - "$start"
}

# PANEL_TEST_STAGES: the stages to run, in this order (default all).
stages=${PANEL_TEST_STAGES:-host asan tsan arm board debug fuzz conformance shapes}
for name in $stages; do
    "$ROOT/scripts/workflow-steps.py" "$PRESETS" "$name" >/dev/null 2>&1 ||
        { echo "test.sh: no stage $name" >&2; exit 2; }
done
for name in $stages; do
    stage "$name"
done

echo "=== summary"
printf '%-12s %-20s %-10s %s\n' stage result tests time
printf '%s\n' "${summary[@]}"
[ $status -eq 0 ] && echo "=== all stages passed"
echo "$all_passed passed, $all_failed failed"
exit $status
