#!/bin/sh
# Runs a script of the Qt 4.8 conformance recordings (diff.sh for the
# probes, shape.sh for the header shapes) on an SDK; without the
# recordings it says so and ends with CTest's skip status.
#
#   conformance.sh SCRIPT SDK WHAT      (WHAT: "probes" or "header shapes")
#
# diff.sh runs the probes that PROBES names.
script=$1 sdk=$2 what=$3
if [ ! -x "$script" ]; then
    echo "conformance $what not found beside the checkout: skipped"
    exit 77
fi
exec "$script" "$sdk"
