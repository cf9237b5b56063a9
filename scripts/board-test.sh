#!/bin/bash
# System tests on an emulated panel board: QEMU's versatilepb machine (the
# panel's ARM926EJ-S core) with a Linux kernel built from Debian's source,
# booted into an initramfs that holds an armel user land, the ARM build of
# the deliverables, of the Qt stand-in and of the runtime host, and the
# tests under board/guest/tests with their programs (board/guest/programs).
# The guest reports on its console; this script keeps the console log and a
# summary in <ARM build>/board and fails when a test fails, the guest hangs
# or a test does not report.
#
#   scripts/board-test.sh [ARM-BUILD-FOLDER]     (default build-arm)
#
# PANEL_BOARD_TIMEOUT: seconds the guest may run (default 900).
# PANEL_BOARD_SKIP_CODE: set by the ARM build's CTest test "board"; without
# the emulator the script then installs nothing and ends with this status
# (CTest's skip).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(realpath -m "${1:-$ROOT/build-arm}")
OUT=$BUILD/board
JOBS=$(nproc)

if [ -n "${PANEL_BOARD_SKIP_CODE:-}" ] && ! command -v qemu-system-arm >/dev/null; then
    echo "board emulator qemu-system-arm not found (scripts/bootstrap.sh installs it): skipped"
    exit "$PANEL_BOARD_SKIP_CODE"
fi
"$ROOT/scripts/bootstrap.sh"
kernel=$("$ROOT/board/build-kernel.sh")

echo "=== board: the ARM build's programs ($BUILD)"
# The cross tools, their C library and the armel sysroot: those of the ARM
# build, from its cache (its tool chain file puts them there).
cache() { sed -n "s/^$1:[A-Z]*=//p" "$BUILD/CMakeCache.txt" 2>/dev/null; }
if [ ! -f "$BUILD/build.ninja" ] || [ -z "$(cache PANEL_CROSS_PREFIX)" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchains/arm-linux-gnueabi.cmake" >/dev/null
fi
cross=$(cache PANEL_CROSS_PREFIX)
cross_root=$(cache PANEL_CROSS_ROOT)
sysroot=$(cache PANEL_ARMEL_SYSROOT)
userland=$(dirname "$sysroot")/armel-userland/bin
cmake --build "$BUILD" -j "$JOBS" --target kbdkeymap_plugin PlcShell plcshellrun usbttyfind plcruntime_host \
    board_keypad board_leds board_evread board_qws_server

# The guest's files: stripped copies under stage/, listed for the
# initramfs writer. Shared libraries go to /lib under their sonames: the
# ones the programs, the plug-in and the component need, found the way the
# board's loader would find them.
rm -rf "$OUT"
mkdir -p "$OUT/stage"
list=$OUT/initramfs.list
: >"$list"
libdirs=("$BUILD/qt-sdk/lib" "$cross_root/lib" "$sysroot/usr/lib/arm-linux-gnueabi")
declare -A staged=()
stage() {   # GUEST-PATH SOURCE
    local copy=$OUT/stage/$1
    mkdir -p "$(dirname "$copy")"
    cp -L "$2" "$copy"
    if [ "$(head -c 4 "$copy" | tail -c 3)" = ELF ]; then
        chmod u+w "$copy"
        "${cross}strip" --strip-unneeded "$copy" 2>/dev/null || true
        local lib
        for lib in $("${cross}readelf" -d "$copy" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
            needs "$lib"
        done
    fi
    echo "file $1 $copy $(stat -L -c %a "$2")" >>"$list"
}
needs() {   # SONAME
    [ -z "${staged[$1]:-}" ] || return 0
    staged[$1]=1
    local dir
    for dir in "${libdirs[@]}"; do
        if [ -e "$dir/$1" ]; then
            stage "lib/$1" "$dir/$1"
            return 0
        fi
    done
    echo "board: no $1 for the guest in ${libdirs[*]}" >&2
    exit 1
}

stage bin/busybox "$userland/busybox"
stage bin/nice "$userland/nice"
stage init "$ROOT/board/guest/init"
stage board/lib.sh "$ROOT/board/guest/lib.sh"
for t in "$ROOT"/board/guest/tests/*.sh; do
    stage "board/tests/$(basename "$t")" "$t"
done
needs ld-linux.so.3
stage usr/bin/plcruntime "$BUILD/platform/plcruntime/plcruntime"
stage usr/bin/usbttyfind "$BUILD/usbttyfind/usbttyfind"
for p in board_keypad board_leds board_evread board_qws_server; do
    stage "usr/bin/$p" "$BUILD/guest-programs/$p"
done
stage usr/lib/qt4/plugins/kbddrivers/libkbdkeymap.so "$BUILD/kbdplugin/libkbdkeymap.so"
stage mnt/ufs/root/CoDeSysSP/libPlcShell.so.1 "$BUILD/plcshell/libPlcShell.so.1"
# The component's command helper beside it (in an ARM test build, the
# helper itself rather than the launcher that runs it under qemu-arm).
helper=$BUILD/plcshell/emulated/plcshellrun
[ -e "$helper" ] || helper=$BUILD/plcshell/plcshellrun
stage mnt/ufs/root/CoDeSysSP/plcshellrun "$helper"
stage etc/at91sam9263xKbd.xml "$ROOT/examples/at91sam9263xKbd.xml"
cat >>"$list" <<'EOF'
slink bin/sh busybox
dir dev 0755
nod dev/console 0600 c 5 1
dir proc 0555
dir sys 0555
dir tmp 1777
EOF
python3 "$ROOT/board/mkinitramfs.py" "$OUT/initramfs.cpio.gz" <"$list"

# The board: OHCI on the PCI bus with QEMU's usb-serial (FTDI) and its
# smart-card reader (08e6:4433), which the generic USB serial driver takes.
# QEMU plugs the usb-serial in only once its character device is open,
# which a null device never is: it writes into a file instead.
echo "=== board: booting $(cat "$kernel/kernelrelease") on versatilepb ($(du -h "$OUT/initramfs.cpio.gz" | cut -f1) initramfs)"
start=$(date +%s.%N)
status=0
timeout "${PANEL_BOARD_TIMEOUT:-900}" qemu-system-arm -M versatilepb -m 128M \
    -kernel "$kernel/zImage" -dtb "$kernel/versatile-pb.dtb" \
    -initrd "$OUT/initramfs.cpio.gz" \
    -append "console=ttyAMA0 rdinit=/init panic=-1 usbserial.vendor=0x08e6 usbserial.product=0x4433" \
    -nographic -no-reboot -nic none \
    -device pci-ohci,id=ohci \
    -chardev file,id=ftdi,path="$OUT/ftdi.out" -device usb-serial,bus=ohci.0,chardev=ftdi \
    -device usb-ccid,bus=ohci.0 \
    </dev/null >"$OUT/console.raw" 2>&1 || status=$?
wall=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
tr -d '\r' <"$OUT/console.raw" >"$OUT/console.log"
rm "$OUT/console.raw"

# The summary: what ran where, each test's result and the failed checks.
log=$OUT/console.log
info() { sed -n "s/^BOARD-INFO $1 //p" "$log" | head -n1; }
failed=0
{
    echo "kernel:  $(info kernel)"
    cpu=""
    [ ! -f "$kernel/build-cpu-seconds" ] || cpu=" ($(cat "$kernel/build-cpu-seconds") s of processor time)"
    echo "         built from $(dpkg-query -W -f='${Package} ${Version}' linux-source-6.1) in $(cat "$kernel/build-seconds") s$cpu, cached in $kernel"
    echo "machine: $(info machine); $(info cpu)"
    echo "boot:    init started $(info boot-seconds) s after the kernel; whole run $wall s (emulator status $status)"
    for t in "$ROOT"/board/guest/tests/*.sh; do
        name=$(basename "$t" .sh)
        result=$(sed -n "s/^BOARD-TEST $name //p" "$log" | head -n1)
        echo "test:    $name ${result:-NO REPORT}"
        case $result in PASS*) ;; *) failed=1 ;; esac
    done
    grep '^BOARD-CHECK FAIL' "$log" | sed 's/^BOARD-CHECK /check:   /' || true
    grep -q '^BOARD-DONE' "$log" || { echo "guest:   did not finish (hung, crashed or timed out)"; failed=1; }
} >"$OUT/summary.txt"
cat "$OUT/summary.txt"
[ $status -eq 0 ] || failed=1
if [ $failed -ne 0 ]; then
    echo "=== board: FAILED (console log: $log)"
    exit 1
fi
echo "=== board: passed (console log: $log)"
