#!/usr/bin/env python3
"""Writes a gzip-compressed initramfs (cpio "newc") from a list of entries,
everything owned by root, without needing root rights or device nodes on
the build machine.

    mkinitramfs.py OUTPUT < LIST

LIST has one entry a line, in the format of the kernel's gen_init_cpio:
    dir   PATH MODE
    file  PATH SOURCE [MODE]     (MODE defaults to the source's permissions)
    slink PATH TARGET
    nod   PATH MODE c|b MAJOR MINOR
MODE is octal. Folders that an entry needs but that are not listed are
added (0755). Later entries with the same path replace earlier ones.
"""

import gzip
import os
import stat
import sys


def header(ino, mode, size, nlink, name, rdev=(0, 0)):
    fields = [ino, mode, 0, 0, nlink, 0, size, 0, 0, rdev[0], rdev[1],
              len(name) + 1, 0]
    return ("070701" + "".join("%08X" % f for f in fields)).encode()


def pad(n):
    return b"\0" * (-n % 4)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    entries = {}
    for number, line in enumerate(sys.stdin, 1):
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        kind, path = words[0], words[1].strip("/")
        if kind == "dir":
            entries[path] = (stat.S_IFDIR | int(words[2], 8), b"", (0, 0))
        elif kind == "file":
            with open(words[2], "rb") as f:
                data = f.read()
            perm = int(words[3], 8) if len(words) > 3 else stat.S_IMODE(os.stat(words[2]).st_mode)
            entries[path] = (stat.S_IFREG | perm, data, (0, 0))
        elif kind == "slink":
            entries[path] = (stat.S_IFLNK | 0o777, words[2].encode(), (0, 0))
        elif kind == "nod":
            kind_bit = stat.S_IFCHR if words[3] == "c" else stat.S_IFBLK
            entries[path] = (kind_bit | int(words[2], 8), b"", (int(words[4]), int(words[5])))
        else:
            sys.exit("mkinitramfs: line %d: unknown entry %r" % (number, kind))
    for path in list(entries):
        parent = os.path.dirname(path)
        while parent and parent not in entries:
            entries[parent] = (stat.S_IFDIR | 0o755, b"", (0, 0))
            parent = os.path.dirname(parent)

    out = bytearray()
    # Parents before children: sorted paths put every folder before its contents.
    for ino, path in enumerate(sorted(entries), 1):
        mode, data, rdev = entries[path]
        name = path.encode()
        nlink = 2 if stat.S_ISDIR(mode) else 1
        head = header(ino, mode, len(data), nlink, name, rdev) + name + b"\0"
        out += head + pad(len(head)) + data + pad(len(data))
    trailer = header(0, 0, 0, 1, b"TRAILER!!!") + b"TRAILER!!!\0"
    out += trailer + pad(len(trailer))
    with gzip.open(sys.argv[1], "wb", compresslevel=6) as f:
        f.write(bytes(out))


if __name__ == "__main__":
    main()
