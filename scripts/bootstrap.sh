#!/bin/sh
# Installs the Debian packages that the build, the tests and the board
# build need, when they are missing. Quick when everything is there.
set -eu

need="cmake ninja-build g++ pkg-config libgtest-dev googletest libbenchmark-dev
      libexpat1-dev libjpeg62-turbo-dev valgrind python3
      g++-arm-linux-gnueabi qemu-user"
need_armel="libexpat1-dev:armel libjpeg62-turbo-dev:armel"

missing=""
for p in $need $need_armel; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
if ! dpkg --print-foreign-architectures | grep -qx armel; then
    $SUDO dpkg --add-architecture armel
fi
echo "bootstrap: installing$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
