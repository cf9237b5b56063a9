#!/bin/bash
# Builds and runs every test: the host build, the host build under address
# and undefined-behaviour sanitizers, the command-execution tests under the
# thread sanitizer, the ARM board build under emulation, the system tests
# on an emulated board with a real kernel, the debug build (built, not
# run), the fuzz targets (clang) over their corpora with a short bounded
# run each, and the Qt conformance probes and header shapes against the
# stand-in SDK. The builds are the presets of CMakePresets.json.
#
# A stage that fails (to configure, to build or in its tests) is reported
# and the others still run (PANEL_TEST_STAGES="host debug" runs only those). The command ends with a table of the stages, a
# last line "N passed, M failed" over the tests of all stages, and a
# non-zero status when anything failed.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
"$ROOT/scripts/bootstrap.sh"

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
LOGS=$(mktemp -d)
trap 'rm -rf "$LOGS"' EXIT

status=0
count=-
all_passed=0
all_failed=0
summary=()

record() {   # STAGE RESULT TESTS START-SECONDS
    local took=$((SECONDS - $4))
    summary+=("$(printf '%-12s %-20s %-10s %dm%02ds' "$1" "$2" "$3" $((took / 60)) $((took % 60)))")
    case $2 in passed|skipped|built) ;; *) status=1 ;; esac
}

# count: "P/T" from a ctest log, added to the totals; "-" without a count.
ctest_count() {   # LOG
    local line passed failed total
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n1 || true)
    if [ -z "$line" ]; then
        count="-"
        if grep -q 'No tests were found' "$1"; then count="0/0"; fi
        return
    fi
    failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests? failed out of.*/\1/')
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    passed=$((total - failed))
    all_passed=$((all_passed + passed))
    all_failed=$((all_failed + failed))
    count="$passed/$total"
}

# One build configuration: configure and build its preset, then run its
# tests unless BUILD-ONLY is given.
preset_stage() {   # PRESET [build-only]
    local name=$1 mode=${2:-} start=$SECONDS log="$LOGS/$1.log"
    echo "=== $name"
    # The presets hold the code to no warnings; a user's build only shows them.
    if ! cmake --preset "$name" >/dev/null; then
        echo "=== $name: FAILED to configure"
        record "$name" "FAILED (configure)" - "$start"
        return
    fi
    if ! cmake --build --preset "$name" -j "$JOBS"; then
        echo "=== $name: FAILED to build"
        record "$name" "FAILED (build)" - "$start"
        return
    fi
    if [ "$mode" = build-only ]; then
        record "$name" built - "$start"
        return
    fi
    if ctest --preset "$name" -j "$JOBS" --timeout 300 2>&1 | tee "$log"; then
        ctest_count "$log"
        record "$name" passed "$count" "$start"
    else
        ctest_count "$log"
        echo "=== $name: FAILED"
        record "$name" "FAILED (tests)" "$count" "$start"
    fi
}

board_stage() {
    local start=$SECONDS summary_file="$ROOT/build-arm/board/summary.txt" tests="-" total passed
    echo "=== board"
    local result=passed
    if ! "$ROOT/scripts/board-test.sh" "$ROOT/build-arm"; then
        echo "=== board: FAILED"
        result=FAILED
    fi
    if [ -f "$summary_file" ]; then
        total=$(grep -c '^test:' "$summary_file" || true)
        passed=$(grep -cE '^test: +[^ ]+ PASS' "$summary_file" || true)
        all_passed=$((all_passed + passed))
        all_failed=$((all_failed + total - passed))
        tests="$passed/$total"
    fi
    record board "$result" "$tests" "$start"
}

conformance_stage() {
    local start=$SECONDS
    echo "=== Qt 4.8 conformance probes against the stand-in SDK"
    # Every recorded probe the stand-in matches: those of probes.list and
    # probes-pending.list, and those of probes-next.list named here (the shared
    # folder is not ours to edit; once a probe moves to probes.list, its name
    # here is a harmless repeat).
    local matched_next_probes="xmlmore clientkeys serversignals xmlnul xmlnulpos xmlmorepos"
    if [ ! -x "$conformance/diff.sh" ]; then
        echo "conformance probes not found beside the checkout: skipped"
        record conformance skipped - "$start"
        return
    fi
    local probes=${PANEL_CONFORMANCE_PROBES:-} list
    if [ -z "$probes" ]; then
        for list in probes.list probes-pending.list; do
            if [ -f "$conformance/$list" ]; then
                # An empty list is no error (grep's status 1).
                probes+=" $({ grep -v '^#' "$conformance/$list" || true; } | tr '\n' ' ')"
            fi
        done
        probes=$(echo "$probes $matched_next_probes" | tr ' ' '\n' | awk 'NF && !seen[$0]++' | tr '\n' ' ')
    fi
    if PROBES="$probes" "$conformance/diff.sh" "$ROOT/build-host/qt-sdk"; then
        record conformance passed - "$start"
    else
        echo "=== conformance: FAILED"
        record conformance FAILED - "$start"
    fi
}

shapes_stage() {
    local start=$SECONDS
    echo "=== Qt 4.8 header shapes of the stand-in SDK"
    # What real Qt 4.8 refuses to compile, the stand-in's headers refuse too.
    if [ ! -x "$conformance/shape.sh" ]; then
        echo "conformance header shapes not found beside the checkout: skipped"
        record shapes skipped - "$start"
    elif "$conformance/shape.sh" "$ROOT/build-host/qt-sdk"; then
        record shapes passed - "$start"
    else
        echo "=== shapes: FAILED"
        record shapes FAILED - "$start"
    fi
}

conformance="$ROOT/../shared/qt48-conformance"
# PANEL_TEST_STAGES: the stages to run, in this order (default all).
for stage in ${PANEL_TEST_STAGES:-host asan tsan arm board debug fuzz conformance shapes}; do
    case $stage in
        host | asan | tsan | arm | fuzz) preset_stage "$stage" ;;
        debug) preset_stage debug build-only ;;
        board) board_stage ;;
        conformance) conformance_stage ;;
        shapes) shapes_stage ;;
        *) echo "test.sh: no stage $stage" >&2; exit 2 ;;
    esac
done

echo "=== summary"
printf '%-12s %-20s %-10s %s\n' stage result tests time
printf '%s\n' "${summary[@]}"
[ $status -eq 0 ] && echo "=== all stages passed"
echo "$all_passed passed, $all_failed failed"
exit $status
