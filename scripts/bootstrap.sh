#!/bin/sh
# Installs the Debian packages that the build, the tests and the board
# build need, when they are missing. Quick when everything is there.
#
# The board's libraries (armel builds of expat and libjpeg, used by the Qt
# stand-in) are not installed through multiarch: armel and amd64 copies of
# a Multi-Arch: same package must carry the same version, and the host's
# copies often come from a newer security update than the armel ones.
# Their .deb files are unpacked into a sysroot of their own instead
# ($PANEL_ARMEL_SYSROOT, /opt/panel/armel-sysroot unless set), which the
# toolchain file cmake/toolchains/arm-linux-gnueabi.cmake searches. The
# sysroot also holds the armel C library's character-set converters and
# qemu-root, the guest root under which qemu-arm runs the ARM tests: the
# cross compilers' C library with the sysroot's libraries and converters
# in their usual places.
#
# The emulated board (scripts/board-test.sh) needs the kernel source, the
# system emulator and the kernel build's tools, and the guest's user land
# unpacked beside the sysroot ($PANEL_ARMEL_SYSROOT/../armel-userland/bin):
# Debian's static armel busybox, and GNU nice from armel coreutils, since
# Debian's busybox has no nice applet.
set -eu

need="cmake ninja-build g++ pkg-config libgtest-dev googletest libbenchmark-dev
      libexpat1-dev libjpeg62-turbo-dev valgrind python3 mandoc
      g++-arm-linux-gnueabi qemu-user clang libclang-rt-14-dev
      linux-source-6.1 qemu-system-arm bc bison flex xz-utils"
armel_debs="libexpat1 libexpat1-dev libjpeg62-turbo libjpeg62-turbo-dev"
sysroot=${PANEL_ARMEL_SYSROOT:-/opt/panel/armel-sysroot}
stamp="$sysroot/.panel-packages"
layout="merged-usr, gconv, qemu-root: $armel_debs"
cross_root=/usr/arm-linux-gnueabi
userland=$(dirname "$sysroot")/armel-userland

missing=""
for p in $need; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
sysroot_ok=false
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$layout" ] && sysroot_ok=true
userland_ok=false
[ -x "$userland/bin/busybox" ] && [ -x "$userland/bin/nice" ] && userland_ok=true
[ -z "$missing" ] && $sysroot_ok && $userland_ok && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx armel; then
    $SUDO dpkg --add-architecture armel
fi
$SUDO apt-get update -qq
if [ -n "$missing" ]; then
    echo "bootstrap: installing$missing"
    $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

if ! $sysroot_ok; then
    echo "bootstrap: unpacking armel$(printf ' %s' $armel_debs) into $sysroot"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    chmod 755 "$work"
    mkdir "$work/debs" "$work/root"
    chmod 777 "$work/debs"     # apt's download sandbox user writes here
    (cd "$work/debs" && for p in $armel_debs libc6; do echo "$p:armel"; done |
        xargs apt-get download -qq)
    for deb in "$work"/debs/*.deb; do
        case $deb in
            */libc6_*) dpkg-deb --fsys-tarfile "$deb" |
                           tar -x -C "$work/root" ./usr/lib/arm-linux-gnueabi/gconv ;;
            *) dpkg-deb -x "$deb" "$work/root" ;;
        esac
    done
    rm -rf "$work/root/usr/share"
    # One library folder, as on a merged-/usr system: the linker finds a
    # library's soname link beside its development link.
    if [ -d "$work/root/lib" ]; then
        cp -a "$work/root/lib/." "$work/root/usr/lib/"
        rm -rf "$work/root/lib"
        ln -s usr/lib "$work/root/lib"
    fi
    # Absolute links (libfoo.so -> /lib/...) would point into the build
    # machine's own root: make them relative to the sysroot.
    find "$work/root" -type l | while read -r link; do
        target=$(readlink "$link")
        case $target in
            /*) ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" \
                           "$work/root$target")" "$link" ;;
        esac
    done
    mkdir -p "$work/root/qemu-root/usr/lib"
    ln -s "$cross_root/lib" "$work/root/qemu-root/lib"
    ln -s ../../../usr/lib/arm-linux-gnueabi "$work/root/qemu-root/usr/lib/arm-linux-gnueabi"
    echo "$layout" >"$work/root/.panel-packages"
    $SUDO mkdir -p "$(dirname "$sysroot")"
    $SUDO rm -rf "$sysroot.new"
    $SUDO cp -a "$work/root" "$sysroot.new"
    $SUDO rm -rf "$sysroot"
    $SUDO mv "$sysroot.new" "$sysroot"
fi

if ! $userland_ok; then
    echo "bootstrap: unpacking armel busybox and nice into $userland"
    ulwork=$(mktemp -d)
    trap 'rm -rf ${work:+"$work"} "$ulwork"' EXIT
    chmod 777 "$ulwork"        # apt's download sandbox user writes here
    (cd "$ulwork" && apt-get download -qq busybox-static:armel coreutils:armel)
    dpkg-deb -x "$ulwork"/busybox-static_*.deb "$ulwork/root"
    dpkg-deb -x "$ulwork"/coreutils_*.deb "$ulwork/root"
    mkdir "$ulwork/bin"
    cp "$ulwork/root/bin/busybox" "$ulwork/root/usr/bin/nice" "$ulwork/bin/"
    $SUDO mkdir -p "$userland"
    $SUDO rm -rf "$userland/bin.new"
    $SUDO cp -a "$ulwork/bin" "$userland/bin.new"
    $SUDO rm -rf "$userland/bin"
    $SUDO mv "$userland/bin.new" "$userland/bin"
fi
