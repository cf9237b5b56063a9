#!/bin/bash
# The panel on this machine: one process that is both the PLC runtime and
# the QWS server. The server loads the keyboard plug-in as it does on the
# board (QWS_KEYBOARD), with a FIFO standing in for the keypad's event
# device; the runtime loads libPlcShell, whose hook 20 sets up the display
# from the panel's settings files, and runs a background command while the
# ready LED follows the PLC application.
set -euo pipefail
ROOT=$1
BUILD=$2
echo "=== Panel: PLC runtime and QWS server in one process"
host="$BUILD/platform/plcruntime/plcruntime"
component="$BUILD/plcshell/libPlcShell.so.1"
plugin="$BUILD/kbdplugin/libkbdkeymap.so"
for f in "$host" "$component"; do
    if [ ! -e "$f" ]; then
        echo "(not built: $f)"
        exit 0
    fi
done

dir=$(mktemp -d /tmp/panel-demo.XXXXXX)
trap 'exec 3>&- 2>/dev/null || true; rm -rf "$dir"' EXIT

# The panel's file system under a board root: display settings, the two
# background pictures and the ready LED.
board="$dir/board"
mkdir -p "$board/mnt/ufs/root/CoDeSysSP" "$board/etc" "$board/sys/class/leds/ready"
printf 'KOI8-R\n' >"$board/mnt/ufs/root/cp"
printf 'auto\n' >"$board/etc/cursor"
cp "$ROOT/tests/plcshell/cursor_pictures/landscape.jpg" "$board/mnt/ufs/root/CoDeSysSP/stop_plc.jpg"
cp "$ROOT/tests/plcshell/cursor_pictures/portrait.jpg" "$board/mnt/ufs/root/CoDeSysSP/stop_plc_v.jpg"
: >"$board/sys/class/leds/ready/brightness"
echo "settings: cp = KOI8-R (with a line feed), cursor = auto, no rotate file (landscape)"

# The keyboard: a key map, a FIFO as event device, the plug-in in a
# kbddrivers folder of Qt's plug-in path.
mkdir -p "$dir/plugins/kbddrivers"
cat >"$dir/keymap.xml" <<EOF
<keyboard>
  <buzzer><path>$dir/buzzer</path></buzzer>
  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode><buzzer>on</buzzer></key>
  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>
  <key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>
  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>
</keyboard>
EOF
: >"$dir/buzzer"
mkfifo "$dir/event0"
exec 3<>"$dir/event0"
# One input event of the board's kernel: 16 bytes, type 1 (key), code, value.
key() {
    printf "\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x01\\x00\\x$(printf %02x "$1")\\x00\\x$(printf %02x "$2")\\x00\\x00\\x00" >&3
}
if [ -e "$plugin" ]; then
    ln -s "$plugin" "$dir/plugins/kbddrivers/"
    export QT_PLUGIN_PATH="$dir/plugins"
    export QWS_KEYBOARD="at91sam926xkbdhandler:$dir/event0"
    export AT91SAM926x_KBD_CONF_FILE="$dir/keymap.xml"
    export AT91SAM926x_KBD_DEV="$dir/event0"
    # KEY_1 press and release, shift + KEY_A, KEY_F1: waiting in the device.
    key 2 1; key 2 0; key 42 1; key 30 1; key 30 0; key 42 0; key 59 1; key 59 0
    echo "keyboard: QWS_KEYBOARD=at91sam926xkbdhandler:<fifo>, 8 key events waiting in the fifo"
else
    echo "(keyboard plug-in not built: $plugin)"
fi

# Hook 20 every millisecond here, so that the automatic cursor hides after its
# 1001 still calls within a few seconds.
cat >"$dir/script" <<'EOF'
config Panel
app Panel 1
display
start 1
sleep 0.3
display
pointer
sleep 0.2
display
sleep 5
display
mouse 100 50
sleep 0.1
display
exec echo sysexecute from the IEC program
run 1 uname -s
wait 1
run3 2 -t 2000 uname -m
wait 2
app Panel 0
sleep 1.5
led
end
EOF
echo
echo "--- plcruntime -q: the server's display before start, after the first hooks"
echo "    without a mouse handler, once it has one, after 5 s without movement and"
echo "    after a movement; then a command and a background command; the PLC"
echo "    application stops (ready LED: 0 running, 1 stopped)"
"$host" -q -l "$component" -r "$board" "$dir/script" | sed 's/\r/\\r/g'
