#!/bin/bash
# usbttyfind on the example tree of a three-port USB modem (see
# usbttyfind/examples/README): the AT command port is the one found.
ROOT=$1
BUILD=$2
echo "=== usbttyfind on usbttyfind/examples"
cd "$ROOT/usbttyfind/examples" || exit 1
dev=sys/devices/platform/at91_ohci/usb1/1-1
for port in "1-1:1.3/ttyUSB2/tty/ttyUSB2" "1-1:1.1/ttyUSB0/tty/ttyUSB0"; do
    echo "\$ usbttyfind -s $dev/$port"
    "$BUILD/usbttyfind/usbttyfind" -s "$dev/$port"
    echo "exit status $? (1: port printed, 0: no interface qualified)"
done
exit 0
