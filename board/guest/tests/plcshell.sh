# The PLC component in the runtime host on the board's kernel: the ready
# LED is a real LED class device (uleds), and commands run through the
# component's helper beside it and the board's /bin/sh and /bin/nice.
. /board/lib.sh
component=/mnt/ufs/root/CoDeSysSP/libPlcShell.so.1
cd /tmp
trap 'kill $led_pid $host_pid 2>/dev/null' EXIT

board_leds ready >ready.log 2>&1 &
led_pid=$!
wait_for 10 grep -q '^ready' ready.log || { fail "ready LED made" "$(cat ready.log)"; finish; }

# The host reads its script line by line from a FIFO, so that each step
# waits for what the kernel shows.
mkfifo host.in
plcruntime -l $component host.in >host.out 2>&1 &
host_pid=$!
exec 3>host.in
host() { echo "$*" >&3; }
shown() { wait_for "$1" grep -qxF "$2" host.out; }
exec_count() { grep -c '^exec:' host.out; }
# What the host printed of block $1 but its SLOT lines, joined by "|".
block_lines() { grep "^\[$1\] " host.out | grep -v "^\[$1\] SLOT " | tr '\n' '|' | sed 's/|$//'; }
ready_changes() { grep -c ' ready ' ready.log; }
changes() { awk '$2 == "ready" { printf "%s%s", s, $3; s = " " }' ready.log; }
led_shows() {
    [ "$(brightness ready)" = "$1" ] && [ "$(changes | awk '{ print $NF }')" = "$1" ]
}

host config Board
host app Board 0
host start
shown 20 "start: 0"
expect "the component starts" "start: 0" "$(grep '^start:' host.out)"
wait_for 10 led_shows 1
expect "application stopped: the ready LED shows 1" 1 "$(brightness ready)"
host app Board 1
wait_for 10 led_shows 0
expect "application running: the ready LED shows 0" 0 "$(brightness ready)"

# Commands, while the application runs (a stop would close them).
while IFS='|' read -r command expected; do
    [ -n "$command" ] || continue
    before=$(exec_count)
    host exec "$command"
    wait_for 20 at_least $((before + 1)) exec_count
    expect "sysexecute '$command' returns the status of system()" "exec: status $expected" \
        "$(grep '^exec:' host.out | tail -n1)"
done <<EOF
true|0
exit 3|768
test -x /bin/nice -a -x /bin/sh|0
no-such-command|32512
EOF
host run A echo first\; echo second\; printf last
host wait A 30
shown 30 "[A] DONE, SLOT 0"
expect "a background command delivers its lines, one per execution" \
    "[A] LINE 'first\$L'|[A] LINE 'second\$L'|[A] LINE 'last'|[A] DONE, SLOT 0" "$(block_lines A)"
host run B nice
host wait B 30
shown 30 "[B] DONE, SLOT 0"
expect "background commands run through /bin/nice at the lowest priority" \
    "[B] LINE '19\$L'|[B] DONE, SLOT 0" "$(block_lines B)"

# Commands run in a session of their own: a script that kills its whole
# process group on its way out ends itself, not the host (which is the
# PLC runtime and the display on the panel); a daemon that a command
# leaves running does not hold its block, and its slot is freed.
host run K trap \'kill 0\' EXIT\; echo bye
host wait K 30
shown 30 "[K] DONE, SLOT 0"
expect "a script with trap 'kill 0' EXIT: its lines, then done" \
    "[K] LINE 'bye\$L'|[K] DONE, SLOT 0" "$(block_lines K)"
before=$(exec_count)
host exec trap \'kill 0\' EXIT\; true
wait_for 20 at_least $((before + 1)) exec_count
expect "sysexecute of that script: the status of its SIGTERM" "exec: status 15" \
    "$(grep '^exec:' host.out | tail -n1)"
host run D sh -c \'echo \$\$ \>/tmp/daemon.pid\; while :\; do sleep 1\; echo d\; done\' \& echo started
host wait D 30
shown 30 "[D] DONE, SLOT 0"
expect "daemon &: done once its shell has ended" \
    "[D] LINE 'started\$L'|[D] DONE, SLOT 0" "$(block_lines D)"
sleep 3
expect "the daemon runs on, writing into its closed block" running \
    "$(kill -0 "$(cat /tmp/daemon.pid)" 2>/dev/null && echo running)"
# SYSEXECUTE3 through the board's busybox sh: the exit status, a time
# limit that ends the command's process group, and an abort.
host run3 E echo three\; exit 3
host wait E 30
shown 30 "[E] DONE, SLOT 0, STATUS 3"
expect "SYSEXECUTE3: its lines, then the exit status" \
    "[E] LINE 'three\$L'|[E] DONE, SLOT 0, STATUS 3" "$(block_lines E)"
host run3 T -t 1000 echo \$\$ \>/tmp/limited.pid\; sleep 60 \& wait
host wait T 30
shown 30 "[T] DONE, SLOT 0, STATUS 143, TIMEDOUT"
expect "SYSEXECUTE3: a time limit ends the command with SIGTERM" \
    "[T] DONE, SLOT 0, STATUS 143, TIMEDOUT" "$(block_lines T)"
expect "the time limit ended the command's whole process group" "" \
    "$(sleep 1; pgrp=$(cat /tmp/limited.pid); for p in /proc/[0-9]*; do awk -v g=$pgrp '$5 == g { print $1 }' $p/stat 2>/dev/null; done)"
host run3 X echo up\; sleep 60
shown 30 "[X] LINE 'up\$L'"
host abort X
host wait X 30
shown 30 "[X] DONE, SLOT 0, STATUS 143"
expect "SYSEXECUTE3: ABORT ends the running command" \
    "[X] LINE 'up\$L'|[X] DONE, SLOT 0, STATUS 143" "$(block_lines X)"

for id in 1 2 3 4 5 6 7 8 9; do host run S$id echo slot $id; done
for id in 1 2 3 4 5 6 7 8 9; do host wait S$id 60; done
wait_for 60 at_least 9 sh -c "grep -c '^\[S[1-9]\] DONE' host.out"
expect "every slot is free again: nine commands at once" 9 "$(grep -c '^\[S[1-9]\] DONE' host.out)"
expect "the nine ran in slots 1 to 9, one each" "1 2 3 4 5 6 7 8 9" \
    "$(grep -h '^\[S[1-9]\] SLOT [1-9]$' host.out | awk '{ print $3 }' | sort -n | tr '\n' ' ' | sed 's/ $//')"

# Nine running commands beside a runtime that holds a quarter of the
# board's memory and rewrites it all the time: each costs its helper and
# its shell, never a copy of the runtime.
mem_available() { awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo; }
ballast=$(awk '/^MemTotal:/ { print int($2 / 1024 / 4) }' /proc/meminfo)
host ballast $ballast
shown 30 "ballast: $ballast MB"
sleep 1
available=$(mem_available)
for id in 1 2 3 4 5 6 7 8 9; do host run3 M$id echo up\; exec sleep 120; done
for id in 1 2 3 4 5 6 7 8 9; do shown 60 "[M$id] LINE 'up\$L'"; done
sleep 1
drop=$((available - $(mem_available)))
echo "plcshell: MemAvailable $available MB before the nine commands, $drop MB less with them"
expect "nine running commands beside a runtime rewriting $ballast MB: MemAvailable drops by at most 8 MB" yes \
    "$([ $drop -le 8 ] && echo yes || echo "no: by $drop MB")"
for id in 1 2 3 4 5 6 7 8 9; do host abort M$id; done
for id in 1 2 3 4 5 6 7 8 9; do shown 30 "[M$id] DONE, SLOT 0, STATUS 143"; done
expect "ABORT ends each of them" 9 "$(grep -c '^\[M[1-9]\] DONE, SLOT 0, STATUS 143$' host.out)"
host ballast 0
shown 30 "ballast: 0 MB"

# Silent commands stopped the manual's way (COMMAND emptied) run on, and
# however many there are, a new command still starts.
quiet_tails() {
    for p in /proc/[0-9]*; do
        [ "$(tr '\0' ' ' <"$p/cmdline" 2>/dev/null)" = "tail -f /tmp/quiet.log " ] && echo "${p#/proc/}"
    done
}
: >/tmp/quiet.log
n=1
while [ $n -le 33 ]; do
    host run3 F$n echo up\; exec tail -f /tmp/quiet.log
    shown 30 "[F$n] LINE 'up\$L'" || break
    host stop F$n
    shown 30 "[F$n] DONE, SLOT 0, STATUS -1" || break
    n=$((n + 1))
done
expect "33 commands (tail -f of a quiet log) started and stopped one after the other" 34 $n
expect "the stopped commands run on" 33 "$(quiet_tails | wc -l)"
host run N echo a new command
host wait N 30
shown 30 "[N] DONE, SLOT 0"
expect "then a new command still starts and delivers its line" "[N] LINE 'a new command\$L'|[N] DONE, SLOT 0" \
    "$(block_lines N)"
kill $(quiet_tails) 2>/dev/null
kill "$(cat /tmp/daemon.pid)"
expect "the host survived the commands" running "$(kill -0 $host_pid 2>/dev/null && echo running)"
expect "no zombie under the host" "" \
    "$(for p in /proc/[0-9]*; do awk -v h=$host_pid '$4 == h && $3 == "Z" { print $1 }' $p/stat 2>/dev/null; done)"

# Stopped with flag 0x20: the LED alternates between 1 and 2 once a second.
# (The LED's maker first hears of the state it was made with, 0; then 1,
# 0, the alternation and 0 again.)
host app Board 0 0x20
wait_for 15 at_least 6 ready_changes
host app Board 1
wait_for 10 led_shows 0
expect "the kernel saw the ready LED follow the application" yes \
    "$(changes | grep -qE '^0 1 0 ([12] ){3,}0$' && echo yes || echo "no: $(changes)")"
alternating=$(awk '$2 == "ready" { n++; t[n] = $1 } END { for (i = 5; i < n; i++) { d = t[i] - t[i-1]; if (d < 500 || d > 2000) bad = bad " " d } print bad }' ready.log)
expect "one ready LED change a second while it alternates (gaps in ms out of 0.5-2 s)" "" "$alternating"

host end
wait_for 20 sh -c "! kill -0 $host_pid"
expect "the host ends" ended "$(kill -0 $host_pid 2>/dev/null || echo ended)"
[ $failures -eq 0 ] || cat host.out ready.log
finish
