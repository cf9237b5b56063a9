#!/bin/sh
# Runs one fuzz target for as long as asked:
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is keymap_loader, event_stream, command_block or usbttyfind.
# Builds the fuzz configuration (build-fuzz, clang) when needed. The run
# starts from the target's corpus, fuzz/corpus/TARGET, which it only reads;
# what it finds goes to build-fuzz/fuzz/fuzz-work/TARGET-run/new. At the end
# the inputs of that folder that add coverage are merged into the corpus,
# for review and commit (FUZZ_MERGE=0 leaves the corpus alone). A crash,
# leak, timeout or out-of-memory ends the run with its input in that work
# folder: keep it in the corpus together with the mend.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
target=$1 seconds=$2
shift 2
corpus="$ROOT/fuzz/corpus/$target"
[ -d "$corpus" ] || { echo "fuzz.sh: no fuzz target $target (no $corpus)"; exit 2; }

build="$ROOT/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
    "$ROOT/scripts/bootstrap.sh"
    cmake -S "$ROOT" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang \
          -DCMAKE_CXX_COMPILER=clang++ -DPANEL_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j2 --target "fuzz_$target"

work="$build/fuzz/fuzz-work/$target-run"
rm -rf "$work"
mkdir -p "$work/new"
bin="$build/fuzz/fuzz_$target"
dict="$ROOT/fuzz/$target.dict"
set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$work/" "$@"
[ -f "$dict" ] && set -- -dict="$dict" "$@"

if ! "$bin" "$@" "$work/new" "$corpus"; then
    echo "fuzz.sh: $target failed; its input is in $work/ (crash-*, leak-*, timeout-*, oom-*)."
    exit 1
fi
if [ "${FUZZ_MERGE:-1}" != 0 ]; then
    before=$(ls "$corpus" | wc -l)
    "$bin" -merge=1 "$corpus" "$work/new" 2>"$work/merge.log"
    echo "fuzz.sh: corpus $corpus: $before inputs before, $(ls "$corpus" | wc -l) after the merge."
fi
