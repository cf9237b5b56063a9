# usbttyfind on the sysfs tree that the kernel makes for real USB serial
# devices. The emulator gives the board an OHCI controller with two
# devices: QEMU's usb-serial (an FTDI converter: one interface with bulk
# endpoints only, its port must not qualify) and QEMU's smart-card reader,
# taken by the generic USB serial driver (one interface with bulk and
# interrupt endpoints, its port qualifies).
. /board/lib.sh
usb_ports() { ls -d /sys/class/tty/ttyUSB* 2>/dev/null | wc -l; }
wait_for 30 at_least 2 usb_ports
expect "two USB serial ports appeared" 2 "$(usb_ports)"
dmesg | grep -i -e 'usb [0-9]' -e ttyUSB -e usbserial -e ohci | sed 's/^/kernel: /'

for class in /sys/class/tty/ttyUSB*; do
    port=$(basename "$class")
    path=$(readlink -f "$class")
    driver=$(basename "$(readlink -f "/sys/bus/usb-serial/devices/$port/driver")")
    iface=${path%%/ttyUSB*}
    echo "$port: driver $driver, $path"
    # The tree as the kernel lays it out, beside what our test fixtures build.
    for e in "$iface"/ttyUSB* "$iface"/ep_*; do
        kind=dir
        [ -L "$e" ] && kind="link -> $(readlink "$e")"
        type=""
        [ -f "$e/type" ] && type=" type=$(cat "$e/type")"
        echo "  $(basename "$e"): $kind$type"
    done
    expect "$port: the port folder sits in its interface folder with tty/$port below it" yes \
        "$([ -d "$iface/$port" ] && [ -d "$iface/$port/tty/$port" ] && [ ! -L "$iface/$port" ] && echo yes)"
    bad=""
    for ep in "$iface"/ep_*; do
        [ -d "$ep" ] && [ -f "$ep/type" ] || { bad="$bad $(basename "$ep")"; continue; }
        case $(cat "$ep/type") in Bulk|Interrupt|Control|Isoc) ;; *) bad="$bad $(basename "$ep")" ;; esac
    done
    expect "$port: endpoints are folders whose type file names the transfer type" "" "$bad"

    case $driver in
        ftdi_sio) want_out=""; want_status=0; what="bulk-only port does not qualify" ;;
        generic) want_out=$port; want_status=1; what="port with an interrupt endpoint qualifies" ;;
        *) fail "$port: known driver" "$driver"; continue ;;
    esac
    # The path as sysfs names it, as udev's DEVPATH names it (no /sys), and
    # with -s unchanged.
    for args in "$path" "${path#/sys}" "-s $path"; do
        out=$(usbttyfind $args 2>&1)
        status=$?
        expect "$port ($driver): $what: usbttyfind $args" "$want_status:$want_out" "$status:$out"
    done
done
finish
