#!/bin/bash
# Builds the emulated board's kernel (zImage and the Versatile PB device
# tree) from Debian's kernel source with the ARM cross compiler, once: the
# result is kept in a folder named by a hash of everything that goes into
# it, beside the armel sysroot. Prints that folder.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
source_pkg=linux-source-6.1
tarball=/usr/src/$source_pkg.tar.xz
# Linux 6.1 needs GCC 5.1 or later: the kernel's tool chain is its own,
# not necessarily the one the deliverables are built with.
cross=${PANEL_BOARD_KERNEL_CROSS:-arm-linux-gnueabi-}
sysroot=${PANEL_ARMEL_SYSROOT:-/opt/panel/armel-sysroot}
cache=${PANEL_BOARD_KERNEL_CACHE:-$(dirname "$sysroot")/board-kernel}

key=$( {
    cat "$HERE/kernel.config" "$0"
    dpkg-query -W -f='${Package} ${Version}\n' "$source_pkg"
    "${cross}gcc" --version | head -n1
    "${cross}ld" --version | head -n1
} | sha256sum | cut -c1-16)
out=$cache/$key
if [ -f "$out/zImage" ] && [ -f "$out/versatile-pb.dtb" ]; then
    echo "$out"
    exit 0
fi

SUDO=""
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
    SUDO=sudo
    $SUDO mkdir -p "$cache"
    $SUDO chmod 1777 "$cache"
fi
# Two test runs at once build the kernel once: the second waits.
exec 9>"$cache/.lock"
flock 9
if [ -f "$out/zImage" ] && [ -f "$out/versatile-pb.dtb" ]; then
    echo "$out"
    exit 0
fi

# The source tree is unpacked and built in memory when there is room
# (tmpfs: unpacking and removing it cost seconds instead of a minute on
# disk); only the finished kernel goes to the cache.
scratch=${PANEL_BOARD_KERNEL_SCRATCH:-/dev/shm}
if [ -d "$scratch" ] && [ -w "$scratch" ] &&
   [ "$(df -Pm "$scratch" | awk 'NR == 2 { print $4 }')" -gt 1024 ]; then
    work=$(mktemp -d "$scratch/board-kernel-$key.XXXXXX")
else
    work=$cache/$key.build
    rm -rf "$work"
    mkdir -p "$work"
fi
trap 'rm -rf "$work"' EXIT
log=$work/build.log
echo "board: building the kernel ($source_pkg, key $key); log in $log" >&2
start=$(date +%s)
# Less to write: no documentation but its Kconfig, of tools/ little more
# than the headers that the host programs include, and of the large
# driver, sound and network folders, whose options are all off, no C
# sources or headers (their Kconfig files and makefiles stay). A file
# that the build does need and does not find fails it.
p=$source_pkg
tar -x -C "$work" -f "$tarball" --use-compress-program='xz -T0' \
    --exclude="$p/Documentation/*/*" --exclude="$p/tools/[!i]*" \
    --exclude="$p/drivers/gpu/*.[ch]" --exclude="$p/drivers/net/*.[ch]" \
    --exclude="$p/drivers/media/*.[ch]" --exclude="$p/sound/*.[ch]" \
    --exclude="$p/net/*.[ch]"
src=$work/$source_pkg
# The host programs (Kconfig, dtc, modpost, sorttable) each run briefly:
# unoptimised, they compile in a third of the time. The kernel itself is
# compiled with -O1 instead of -Os: a tenth less processor time for the
# whole build, and the guest needs no speed from it.
export ARCH=arm CROSS_COMPILE=$cross HOSTCFLAGS=-O0 KCFLAGS=-O1
# Everything off but what the fragment asks for (and what that needs). The
# fragment's options must survive: a dependency left out would otherwise
# silently drop one.
make -C "$src" allnoconfig KCONFIG_ALLCONFIG="$HERE/kernel.config" >"$log" 2>&1 ||
    { tail -n 40 "$log" >&2; exit 1; }
missing=""
while IFS= read -r line; do
    case $line in
        CONFIG_*=*)
            grep -qx "$line" "$src/.config" || missing="$missing ${line%%=*}" ;;
        "# CONFIG_"*" is not set")
            opt=${line#\# }; opt=${opt%% *}
            if grep -q "^$opt=" "$src/.config"; then missing="$missing $opt"; fi ;;
    esac
done <"$HERE/kernel.config"
if [ -n "$missing" ]; then
    echo "board: the kernel configuration lost:$missing" >&2
    exit 1
fi
# The compile's processor time (user plus system) is kept beside the wall
# time: it varies less with what else the machine is doing.
TIMEFORMAT="%U %S"
{ time make -C "$src" -j"$(nproc)" zImage dtbs >>"$log" 2>&1; } 2>"$work/times" ||
    { tail -n 40 "$log" >&2; exit 1; }

mkdir -p "$work/out"
cp "$src/arch/arm/boot/zImage" "$src/arch/arm/boot/dts/versatile-pb.dtb" \
   "$src/.config" "$log" "$work/out/"
make -s -C "$src" kernelrelease >"$work/out/kernelrelease"
echo $(( $(date +%s) - start )) >"$work/out/build-seconds"
awk '{ printf "%.0f\n", $1 + $2 }' "$work/times" >"$work/out/build-cpu-seconds"
rm -rf "$out"
mv "$work/out" "$out"
echo "board: kernel built in $(cat "$out/build-seconds") s ($(cat "$out/build-cpu-seconds") s of processor time)" >&2
echo "$out"
