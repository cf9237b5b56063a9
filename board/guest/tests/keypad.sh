# The keypad as the panel's kernel presents it: a uinput device with an
# evdev node, key LEDs and the buzzer as LED class devices (uleds), read by
# the keyboard plug-in inside a QWS server through QWS_KEYBOARD, with the
# panel's example key map (whose digits type their Shift characters with
# Shift held). The server reads the keypad through a link, as udev makes
# one under /dev/input/by-id; the keypad is unplugged with keys held and
# plugged back under the same name, now with the kernel's auto-repeat. At
# the end new key maps are renamed into place while the server runs, with
# the kernel's auto-repeat and the grab of the keypad.
. /board/lib.sh
keymap=/etc/at91sam9263xKbd.xml
cd /tmp
trap 'kill $leds_pid $keypad_pid $server_pid 2>/dev/null' EXIT

# Every LED the key map names, made by a helper that keeps them.
names=$(sed -n 's|.*/sys/class/leds/\([^/<]*\)/brightness.*|\1|p' $keymap | sort -u)
board_leds $names >leds.log 2>&1 &
leds_pid=$!
wait_for 10 grep -q '^ready' leds.log || { fail "LEDs made" "$(cat leds.log)"; finish; }
missing=""
for n in $names; do [ "$(brightness "$n")" = 0 ] || missing="$missing $n"; done
expect "every LED of the key map exists and is off" "" "$missing"

mkfifo keypad.in server.in
board_keypad <keypad.in >keypad.out 2>&1 &
keypad_pid=$!
exec 3>keypad.in
wait_for 10 grep -q '^/dev/input/event' keypad.out || { fail "keypad made" "$(cat keypad.out)"; finish; }
device=$(head -n1 keypad.out)
expect "the keypad's event node is a character device" yes "$([ -c "$device" ] && echo yes)"

link=/dev/input/by-id/panel-keypad
mkdir -p /dev/input/by-id
ln -s "$device" $link
QWS_KEYBOARD="at91sam926xkbdhandler:$link" AT91SAM926x_KBD_DEV="$link" \
    board_qws_server <server.in >server.out 2>&1 &
server_pid=$!
exec 4>server.in
wait_for 90 grep -q '^server ready' server.out || { fail "server started" "$(cat server.out)"; finish; }
expect "the server loaded the plug-in" 2 \
    "$(grep -c -e '^\[ AT91SAM926xKbdDriverPlugin:create \]' -e '^\[ Loading AT91SAM926xKbdHandler \]' server.out)"

# The commands answered so far by the keypad, and the LED's state as the
# kernel reports it both ways: its brightness file, and the last change
# that it handed to the LED's maker.
answers() { grep -c -e '^ok' -e '^error' keypad.out; }
led_is() {
    [ "$(brightness "$1")" = "$2" ] || return 1
    last=$(awk -v n="$1" '$2 == n { v = $3 } END { print v == "" ? 0 : v }' leds.log)
    [ "$last" = "$2" ]
}
keys() { grep '^key:' server.out; }
key_count() { keys | wc -l; }

# ACTION CODE  LED states after it (NAME=BRIGHTNESS,...)   what it is
steps="
press   2   key-1=255,buzzer=255        KEY_1 press: its LED and the buzzer
release 2   key-1=0,buzzer=0            KEY_1 release
press   42  key-shift=255,buzzer=0      shift press: its LED, no buzzer
press   3   key-2=255,buzzer=255        KEY_2 press with shift held: '@'
release 3   key-2=0,buzzer=0            KEY_2 release with shift held
release 42  key-shift=0                 shift release
press   103 key-up=255,buzzer=0         KEY_UP press: no character, no buzzer
release 103 key-up=0                    KEY_UP release
press   28  key-enter=255,buzzer=255    KEY_ENTER press
press   30  key-enter=255,buzzer=0      unmapped KEY_A: buzzer off only
release 30  key-enter=255,buzzer=0      unmapped KEY_A release
release 28  key-enter=0,buzzer=0        KEY_ENTER release
"
shift_down="key: unicode=0xFFFF key=0x01000020 modifiers=0x02000000 press"
shift_up="key: unicode=0xFFFF key=0x01000020 modifiers=0x00000000 release"
expected_keys="key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 press
key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 release
$shift_down
key: unicode=0x0040 key=0x00000040 modifiers=0x02000000 press
key: unicode=0x0040 key=0x00000040 modifiers=0x02000000 release
$shift_up
key: unicode=0xFFFF key=0x01000013 modifiers=0x00000000 press
key: unicode=0xFFFF key=0x01000013 modifiers=0x00000000 release
key: unicode=0x000D key=0x01000004 modifiers=0x00000000 press
key: unicode=0x000D key=0x01000004 modifiers=0x00000000 release"

while read -r action code states what; do
    [ -n "$action" ] || continue
    before=$(answers)
    echo "$action $code" >&3
    wait_for 5 at_least $((before + 1)) answers
    seen=""
    for s in $(echo "$states" | tr , ' '); do
        wait_for 5 led_is "${s%=*}" "${s#*=}" || seen="$seen ${s%=*}=$(brightness "${s%=*}")"
    done
    expect "$what: LEDs $states" "" "$seen"
done <<EOF
$steps
EOF
wait_for 5 at_least 10 key_count
usleep 300000
expect "key events reach the server's keyboard filter" "$expected_keys" "$(keys)"
for led in key-1 key-2 key-shift key-up key-enter buzzer; do
    # The first report is the state the LED was made with.
    want="0 255 0"
    [ $led = buzzer ] && want="0 255 0 255 0 255 0"
    expect "brightness changes the kernel handed to $led's maker" "$want" \
        "$(awk -v n=$led '$2 == n { printf "%s%s", s, $3; s = " " }' leds.log)"
done
[ $failures -eq 0 ] || { cat keypad.out server.out leds.log; }

# send COMMAND: to the keypad, waiting for its answer.
send() {
    local before=$(answers)
    echo "$1" >&3
    wait_for 10 at_least $((before + 1)) answers
}

# The keypad goes away with shift and KEY_2 held. The application must get
# one release of each (the kernel's own, as it unregisters the device, when
# they reach the handler before the device fails; else the handler's, in
# the order the keys went down), and the server must go on answering, and
# idle.
idle_ticks() { a=$(cpu_ticks $server_pid); sleep 2; echo $(( $(cpu_ticks $server_pid) - a )); }
before=$(idle_ticks)
send "press 42"
send "press 3"
wait_for 5 at_least 12 key_count
send destroy
expect "the keypad's event node is gone" gone "$([ -e "$device" ] || echo gone)"
wait_for 10 at_least 14 key_count
usleep 500000
echo "keypad: after the keypad went: $(keys | tail -n +13 | tr '\n' '|')"
expect "the keys held reach the application as released, once each, KEY_2 at its Shift level" \
    "key: unicode=0x0040 key=0x00000040 release
key: unicode=0xFFFF key=0x01000020 release" \
    "$(keys | tail -n +13 | sed 's/ modifiers=0x[0-9A-F]*//' | sort)"
off=""
for led in key-shift key-2 buzzer; do wait_for 5 led_is $led 0 || off="$off $led"; done
expect "no LED stays lit for a key held when the keypad went" "" "$off"
expect "one line on standard error when the keypad goes" 1 \
    "$(grep -c 'AT91SAM926xKbdHandler: keyboard device closed' server.out)"
sleep 1
after=$(idle_ticks)
echo "keypad: server CPU over 2 s: ${before} ticks with the keypad, ${after} ticks after it went away"
echo "BOARD-INFO keypad-server-cpu-ticks-2s present=$before gone=$after"
expect "the server is idle once the keypad is gone (CPU ticks over 2 s at most 20)" \
    yes "$([ "$after" -le 20 ] && echo yes || echo "no: $after ticks")"
echo ping >&4
wait_for 10 grep -q '^pong' server.out
expect "the server still answers" pong "$(grep '^pong' server.out)"

# Plugged back under the same name, as udev would: a new event node and the
# link made anew. The handler takes it up by itself; keys flow again with
# the right modifiers, and the kernel's auto-repeat comes marked.
send "create repeat"
device=$(grep '^/dev/input/event' keypad.out | tail -n 1)
ln -sfn "$device" $link
wait_for 10 grep -q "keyboard device $link opened" server.out
expect "one line on standard error when the keypad is back" 1 \
    "$(grep -c "AT91SAM926xKbdHandler: keyboard device $link opened" server.out)"
seen=$(key_count)
for step in "press 3" "release 3" "press 42" "press 3" "release 3" "release 42"; do send "$step"; done
wait_for 10 at_least $((seen + 6)) key_count
expect "keys flow again after the replug, with the right modifiers and levels" \
    "key: unicode=0x0032 key=0x00000032 modifiers=0x00000000 press
key: unicode=0x0032 key=0x00000032 modifiers=0x00000000 release
$shift_down
key: unicode=0x0040 key=0x00000040 modifiers=0x02000000 press
key: unicode=0x0040 key=0x00000040 modifiers=0x02000000 release
$shift_up" "$(keys | tail -n 6)"
seen=$(key_count)
send "press 2"
sleep 2
send "release 2"
wait_for 10 sh -c "grep '^key:' server.out | tail -n 1 | grep -q 'key=0x00000031.*release'"
repeats=$(keys | tail -n +$((seen + 1)) | grep -c 'key=0x00000031 modifiers=0x00000000 press (repeat)')
echo "BOARD-INFO keypad-auto-repeats-2s $repeats"
expect "the kernel's auto-repeat reaches the application marked as auto-repeat" yes \
    "$([ "$repeats" -ge 1 ] && echo yes || echo "no: $(keys | tail -n +$((seen + 1)) | tr '\n' '|')")"
expect "a held key: one press, its repeats, one release" \
    "key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 press
key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 release" \
    "$(keys | tail -n +$((seen + 1)) | grep -v '(repeat)')"
[ $failures -eq 0 ] || { cat keypad.out server.out; }

# Events the kernel drops for a reader too slow to take them: the server
# stopped (SIGSTOP) with Shift and KEY_2 held, the keypad lets Shift go and
# sends far more events than evdev keeps for a reader (presses and releases
# of KEY_A, which the key map leaves out), and the server goes on. It must
# catch up with the keys the device has down: Shift released (its LED off),
# KEY_2 still held (its release at the Shift level of its press), and keys
# flow unshifted. The kernel's repeats of KEY_2 while it is held are left
# out of the comparison.
held_keys() { keys | grep -v '(repeat)'; }
before=$(key_count)
send "press 42"
send "press 3"
wait_for 10 at_least $((before + 2)) key_count
seen=$(held_keys | wc -l)
kill -STOP $server_pid
send "release 42"
send "flood 2000 30"
kill -CONT $server_pid
for step in "release 3" "press 2" "release 2"; do send "$step"; done
wait_for 10 sh -c "grep '^key:' server.out | tail -n 1 | grep -q 'key=0x00000031.*release'"
usleep 300000
expect "after events the kernel dropped: Shift released, KEY_2 still held, keys unshifted" \
    "$shift_up
key: unicode=0x0040 key=0x00000040 modifiers=0x00000000 release
key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 press
key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 release" \
    "$(held_keys | tail -n +$((seen + 1)))"
wait_for 5 led_is key-shift 0
expect "Shift's LED is off after events the kernel dropped" 0 "$(brightness key-shift)"

# A panel without udev or mdev: the keypad's node stays in a static /dev
# while its driver is unbound, and serves again when the driver is bound,
# with nothing changed at the path. The server reads it through the link;
# unplugged and plugged back twice (the second time the node that hung up
# is the static one itself): each time one line as it goes, none while it
# waits (the node is tried once a second), one as it is back, and keys flow.
numbers=$(stat -c '%t %T' "$device")
static=/tmp/static-keypad
mknod $static c $((0x${numbers% *})) $((0x${numbers#* }))
ln -sfn $static $link
lines() { grep -c 'AT91SAM926xKbdHandler' server.out; }
for round in 1 2; do
    closed=$(grep -c 'keyboard device closed' server.out)
    opened=$(grep -c "keyboard device $link opened" server.out)
    send destroy
    wait_for 10 at_least $((closed + 1)) grep -c 'keyboard device closed' server.out
    before=$(lines)
    sleep 3
    expect "static /dev, round $round: no line while the node waits for its driver" "$before" "$(lines)"
    old_device=$device
    send "create"
    device=$(grep '^/dev/input/event' keypad.out | tail -n 1)
    expect "static /dev, round $round: the driver takes the same node again" "$old_device" "$device"
    wait_for 10 at_least $((opened + 1)) grep -c "keyboard device $link opened" server.out
    expect "static /dev, round $round: one line as the keypad is back" $((opened + 1)) \
        "$(grep -c "keyboard device $link opened" server.out)"
    seen=$(key_count)
    for step in "press 3" "release 3"; do send "$step"; done
    wait_for 10 at_least $((seen + 2)) key_count
    expect "static /dev, round $round: keys flow again" \
        "key: unicode=0x0032 key=0x00000032 modifiers=0x00000000 press
key: unicode=0x0032 key=0x00000032 modifiers=0x00000000 release" "$(keys | tail -n 2)"
done
[ $failures -eq 0 ] || { cat keypad.out server.out; }

# New key maps while the server runs, renamed into place: the server reads
# each anew and says so, and sets the kernel's auto-repeat and takes the
# keypad for itself (EVIOCSREP, EVIOCGRAB) as the map says, at the change
# and each time it opens the keypad. A second reader (board_evread) shows
# what the kernel does: nothing reaches it while the server holds the
# grab, and a held key repeats at the map's times.
install_map() {   # SETTINGS: into the example map, renamed into place
    local loaded=$(grep -c "key map $keymap loaded" server.out)
    sed "s|^<keyboard>|<keyboard><repeat><delay>200</delay><period>50</period></repeat>$1|" \
        /tmp/example.xml >/etc/.keymap.new
    mv /etc/.keymap.new $keymap
    wait_for 10 at_least $((loaded + 1)) grep -c "key map $keymap loaded" server.out
}
second_reader() {   # MILLISECONDS: board_evread in the background, ready
    board_evread read $link "$1" >evread.out 2>&1 &
    reader_pid=$!
    wait_for 10 grep -q '^ready' evread.out
}
grabbed_keys() {   # WHAT: KEY_2 pressed and let go while a second reader reads
    second_reader 600
    seen=$(key_count)
    send "press 3"
    send "release 3"
    wait $reader_pid
    wait_for 5 at_least $((seen + 2)) key_count
    expect "$1: the server gets the keys" 2 $(($(key_count) - seen))
    expect "$1: a second reader gets nothing" "events 0" "$(tail -n 1 evread.out)"
}
cp $keymap /tmp/example.xml
# The keypad made without auto-repeat refuses the times: one line.
install_map ""
expect "a new key map renamed into place is read and said so" 1 \
    "$(grep -c "AT91SAM926xKbdHandler: key map $keymap loaded: 16 keys and 1 modifier" server.out)"
expect "a keypad without auto-repeat refuses the map's times, with a line" 1 \
    "$(grep -c "cannot set the auto-repeat of keyboard device $link" server.out)"
install_map "<grab>on</grab>"
grabbed_keys "grab"
# Plugged back with the kernel's auto-repeat: opened, the keypad gets both
# settings again.
opened=$(grep -c "keyboard device $link opened" server.out)
send destroy
send "create repeat"
wait_for 10 at_least $((opened + 1)) grep -c "keyboard device $link opened" server.out
grabbed_keys "grab after a replug"
expect "the keypad back has the map's auto-repeat" "delay 200 period 50" "$(board_evread repeat $link)"
# A map without the grab lets go; a key held for 0.8 s as the second reader
# and the server see it.
install_map ""
second_reader 3000
seen=$(key_count)
send "press 2"
usleep 800000
send "release 2"
wait $reader_pid
expect "a map without grab lets go: the second reader gets the keys" yes \
    "$(grep -q '^key 2 0 ' evread.out && echo yes || cat evread.out | tr '\n' '|')"
measured=$(awk '$1 == "key" && $2 == 2 {
        if ($3 == 1) press = $4
        if ($3 == 2) { if (!first) first = $4; if (last) { sum += $4 - last; n++ } last = $4 }
    } END { if (n) printf "%d %d %d", first - press, sum / n, n }' evread.out)
echo "keypad: auto-repeat as a second reader sees it (delay, mean period in ms, periods): $measured"
echo "BOARD-INFO keypad-repeat-delay-period-ms $measured (set: 200 50)"
set -- $measured
expect "the kernel repeats a held key after the map's delay (ms, 200 set)" yes \
    "$([ "${1:-0}" -ge 180 ] && [ "${1:-0}" -le 400 ] && echo yes || echo "no: $measured")"
expect "the kernel repeats a held key at the map's period (ms, 50 set)" yes \
    "$([ "${2:-0}" -ge 45 ] && [ "${2:-0}" -le 100 ] && [ "${3:-0}" -ge 4 ] && echo yes || echo "no: $measured")"
wait_for 5 sh -c "grep '^key:' server.out | tail -n 1 | grep -q 'key=0x00000031.*release'"
expect "the server gets the held key's repeats" yes \
    "$(n=$(keys | tail -n +$((seen + 1)) | grep -c 'key=0x00000031.*(repeat)'); [ "$n" -ge 4 ] && echo yes || echo "no: $n")"
[ $failures -eq 0 ] || { cat keypad.out server.out evread.out; }
echo quit >&4
wait_for 10 sh -c "! kill -0 $server_pid"
expect "the server ends when asked" ended "$(kill -0 $server_pid 2>/dev/null || echo ended)"
finish
