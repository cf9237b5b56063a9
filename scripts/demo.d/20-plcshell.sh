#!/bin/bash
# The PLC shell component in our PC host that plays the PLC runtime: an
# IEC-like task runs a background command and receives its lines one per
# execution, SYSEXECUTE3 blocks report status, time limit and abort, and
# the ready LED (a file under a temporary board root)
# follows the configured application.
set -euo pipefail
ROOT=$1
BUILD=$2
host="$BUILD/platform/plcruntime/plcruntime"
component="$BUILD/plcshell/libPlcShell.so.1"
if [ ! -x "$host" ] || [ ! -e "$component" ]; then
    echo "plcshell demo: $host or $component not built"
    exit 1
fi
board=$(mktemp -d)
trap 'rm -rf "$board"' EXIT
mkdir -p "$board/sys/class/leds/ready"

echo "=== libPlcShell.so.1 in the PC runtime host (board root $board)"
"$host" -l "$component" -r "$board" <<'SCRIPT'
config Demo
app Demo 1
start
say --- sysexecute runs a command in the calling task and returns its status:
exec test -d /proc
exec exit 2
say --- a background command; the task executes its block every millisecond:
run A sh -c 'for i in 1 2 3; do echo "line $i from the background"; sleep 0.3; done; printf "last line, no newline"'
wait A 15
say --- SYSEXECUTE3 reports how its command ended, bounds its time and can abort it:
run3 E -e sh -c 'echo to standard output; echo to standard error >&2; exit 3'
wait E 15
run3 T -t 800 echo waits for 10 seconds, with a time limit of 0.8; sleep 10
wait T 15
run3 X echo runs until aborted; sleep 10
sleep 0.3
abort X
wait X 15
say --- ready LED, one character a second (0 running, 1 stopped, 2/1 stopped with flag 0x20):
led
say --- application stops:
app Demo 0
sleep 2.1
led
say --- application stopped, flag 0x20 set:
app Demo 0 0x20
sleep 3.1
led
say --- application runs again:
app Demo 1
sleep 1.5
led
end
SCRIPT
