#!/bin/sh
# One fuzz target's regression run, as a test: every input of its corpus,
# then a short run from there, bounded in runs and in time. New inputs and
# anything that failed go to a work folder of the build tree, never into
# the corpus. A crash, a leak, a timeout or running out of memory fails.
#
#   regress.sh BINARY FUZZ-SOURCE-DIR WORK-DIR TARGET RUNS SECONDS
set -eu
bin=$1 src=$2 name=$4 runs=$5 seconds=$6
work=$3/$name

rm -rf "$work"
mkdir -p "$work/new"
set -- -runs="$runs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$work/"
[ -f "$src/$name.dict" ] && set -- "$@" -dict="$src/$name.dict"

if ! "$bin" "$@" "$work/new" "$src/corpus/$name"; then
    echo "fuzz target $name failed; the input is in $work/ (crash-*, leak-*, timeout-*, oom-*)."
    echo "Keep it: copy it into fuzz/corpus/$name/ with the mend."
    exit 1
fi
