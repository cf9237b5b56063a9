#!/usr/bin/env python3
"""Runs usbttyfind on small sysfs-like trees and checks its output,
messages and exit status.

    run_cases.py [--case NAME] GROUP -- COMMAND...
    run_cases.py --list [GROUP]

COMMAND runs the program (the binary, possibly behind an emulator or
valgrind); the case's arguments are appended to it. Each case runs in a
fresh temporary folder that holds its tree under "1-1", the device folder;
"{T}" in arguments and messages stands for the device folder's path.
"--case" runs one case of the group, "--list" names the cases
(caserunner.py).
"""

import os
import re
import resource
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from caserunner import chosen_case, exit_status, only  # noqa: E402
from placeholders import fill, pattern  # noqa: E402

# A tree maps interface numbers to blank-separated entries of the interface
# folder 1-1:1.<number>:
#   name         a folder (ttyUSB ports as the kernel makes them, or an
#                endpoint without a "type" file)
#   name=Text    an endpoint folder whose "type" file reads Text
#                ("/" in Text starts a new line)
#   name=@       an endpoint folder whose "type" is a dangling link
# An argument ">FILE" sends the standard output to FILE.


def port(i, tty=None):
    """The path of port ttyUSB<tty> (default <i>) of interface i."""
    tty = i if tty is None else tty
    return "{T}/1-1:1.%s/ttyUSB%s/tty/ttyUSB%s" % (i, tty, tty)


def q(i):
    """An interface i that qualifies, with the port ttyUSB<i>."""
    return "ttyUSB%d ep_8%d=Interrupt ep_0%d=Bulk" % (i, i, i)


# An LTE module that numbers its interfaces with gaps: a diagnostics port
# (bulk only), two AT ports with interrupt endpoints, a bulk-only port.
LTE_MODULE = {0: "ttyUSB0 ep_81=Bulk ep_01=Bulk",
              2: "ttyUSB1 ep_83=Interrupt ep_82=Bulk ep_02=Bulk",
              3: "ttyUSB2 ep_85=Interrupt ep_84=Bulk ep_03=Bulk",
              8: "ttyUSB3 ep_86=Bulk ep_04=Bulk"}


# Expected messages are given without the "usbttyfind: " that err() and
# errx() put before each line; "..." matches any text (the system's error
# text after err(), or getopt's own prefix on a line that starts with it).
ENOENT = "No such file or directory"

CASES = [
    # group, name, tree, arguments, status, standard output, messages
    ("tree", "lowest qualifying interface wins",
     {0: q(0), 1: "ttyUSB1 ep_81=Bulk", 2: q(2)}, ["-s", port(2)],
     1, "ttyUSB0\n", []),
    ("tree", "given interface bulk only, interface 0 qualifies",
     {0: q(0), 1: "ttyUSB1 ep_81=Bulk ep_01=Bulk"}, ["-s", port(1)],
     1, "ttyUSB0\n", []),
    ("tree", "lower interfaces do not qualify, the given one does",
     {0: "ep_81=Interrupt", 1: "ttyUSB0 ep_82=Bulk", 2: "ttyUSB1 ep_83=Interrupt"},
     ["-s", port(2, 1)], 1, "ttyUSB1\n", []),
    ("tree", "port without interrupt endpoint",
     {0: "ttyUSB0 ep_81=Bulk ep_01=Bulk"}, ["-s", port(0)], 0, "", []),
    ("tree", "interrupt endpoint without port",
     {0: "ep_81=Interrupt tty"}, ["-s", port(0)], 0, "", []),
    ("tree", "ttyUSB without a number is no port",
     {0: "ttyUSB ep_81=Interrupt"}, ["-s", port(0)], 0, "", []),
    ("tree", "names that are not endpoints",
     {0: "ttyUSB0 ep_8g=Interrupt xep_81=Interrupt ep_81x=Interrupt ep_=Interrupt"},
     ["-s", port(0)], 0, "", []),
    ("tree", "two ports in descending byte order",
     {0: "ttyUSB3 ttyUSB12 ep_81=Interrupt"}, ["-s", port(0, 3)],
     1, "ttyUSB3\nttyUSB12\n", []),
    ("tree", "endpoint without type file is passed over",
     {0: "ttyUSB0 ep_81=Interrupt ep_82"}, ["-s", port(0)], 1, "ttyUSB0\n", []),
    ("tree", "first interrupt endpoint ends the search",
     {0: "ttyUSB0 ep_81=@ ep_82=Interrupt"}, ["-s", port(0)], 1, "ttyUSB0\n", []),
    ("tree", "endpoints not looked at without a port",
     {0: "ep_81=@"}, ["-s", port(0)], 0, "", []),
    ("tree", "unreadable type file",
     {0: "ttyUSB0 ep_81=@"}, ["-s", port(0)],
     2, "", ["fopen: {T}/1-1:1.0/ep_81/type: " + ENOENT]),
    ("tree", "the given port's own interface missing",
     {0: q(0)}, ["-s", port(1)],
     2, "", ["scandir: {T}/1-1:1.1: " + ENOENT]),
    ("tree", "interface text that is not a number reads as 0",
     {0: q(0), 1: q(1)}, ["-s", "{T}/1-1:1.x/ttyUSB1"], 1, "ttyUSB0\n", []),
    ("tree", "negative interface number examines nothing",
     {0: q(0)}, ["-s", "{T}/1-1:1.-1/ttyUSB0"], 0, "", []),
    ("tree", "interface number beyond int is not cut down to 0",
     {0: q(0)}, ["-s", "{T}/1-1:1.4294967296/ttyUSB0"],
     2, "", ["scandir: {T}/1-1:1...: " + ENOENT]),
    ("tree", "relative path with -s",
     {0: q(0)}, ["-s", "1-1/1-1:1.0/ttyUSB0"], 1, "ttyUSB0\n", []),
    ("tree", "-a has no effect, further operands are ignored",
     {0: q(0)}, ["-a", "-s", port(0), "extra"], 1, "ttyUSB0\n", []),
    ("tree", "unknown option reported and ignored",
     {0: q(0)}, ["-x", "-s", port(0)], 1, "ttyUSB0\n", ["...: invalid option -- 'x'"]),
    ("tree", "output that cannot be written",
     {0: q(0)}, ["-s", port(0), ">/dev/full"], 2, "", ["stdout: ..."]),
] + [
    ("tree", "type file reading %r" % text,
     {0: "ttyUSB0 ep_81=" + text}, ["-s", port(0)],
     status, "ttyUSB0\n" if status else "", [])
    for text, status in [("Interrupt", 1), ("interrupt", 1), ("INTERRUPT", 1),
                         ("Bulk/Interrupt", 1), ("Bulk", 0), ("Control", 0),
                         ("Isoc", 0)]
] + [
    # Interface numbers with gaps: missing numbers below the given port's
    # interface are skipped.
    ("tree", "interfaces 0, 2, 3, 8: port of interface %d" % i,
     LTE_MODULE, ["-s", port(i, tty)], status, out, [])
    for i, tty, status, out in [(0, 0, 0, ""), (2, 1, 1, "ttyUSB1\n"),
                                (3, 2, 1, "ttyUSB1\n"), (8, 3, 1, "ttyUSB1\n")]
] + [
    ("cli", "no arguments", None, [], 1, "", []),
    ("cli", "no path", None, ["-s"], 1, "", []),
    ("cli", "-a without a path", None, ["-a"], 1, "", []),
    ("cli", "-d without a path", None, ["-d"], 1, "", []),
    ("cli", "-d with a path", None, ["-d", "-s", "/nowhere"],
     1, "", ["-d not yet implemented: ..."]),
    ("cli", "-a -a", None, ["-a", "-a", "x"], 1, "", ["option -a specified many times"]),
    ("cli", "-d -d", None, ["-d", "-d", "x"], 1, "", ["option -d specified many times"]),
    ("cli", "-a -d", None, ["-a", "-d", "x"],
     1, "", ["options -a and -d cannot be specified"]),
    ("cli", "-d -a", None, ["-d", "-a", "x"],
     1, "", ["options -a and -d cannot be specified"]),
    ("cli", "unknown option without a path", None, ["-q"], 1, "",
     ["...: invalid option -- 'q'"]),
    ("cli", "empty path with -s", None, ["-s", ""],
     1, "", [" is not ttyUSB device path"]),
    ("cli", "path without /ttyUSB", None, ["-s", "usb1/1-1:1.0/tty0"],
     1, "", ["usb1/1-1:1.0/tty0 is not ttyUSB device path"]),
    ("cli", "path without interface number", None, ["-s", "/sys/class/tty/ttyUSB0"],
     1, "", ["invalid interface number"]),
] + [
    ("paths", "empty path becomes /sys/", None, [""],
     1, "", ["/sys/ is not ttyUSB device path"]),
    ("paths", "absolute path keeps its slash after /sys", None,
     ["/devices/p/usb1/1-1/1-1:1.2/ttyUSB2/tty/ttyUSB2"],
     2, "", ["scandir: /sys//devices/p/usb1/1-1/1-1:1.2: " + ENOENT]),
    ("paths", "relative path joined to /sys", None, ["devices/p/1-1:1.0/ttyUSB0"],
     2, "", ["scandir: /sys/devices/p/1-1:1.0: " + ENOENT]),
    ("paths", "/sysfs counts as /sys", None, ["/sysfs/x"],
     1, "", ["/sysfs/x is not ttyUSB device path"]),
    ("paths", "/sys path used unchanged", None, ["/sysfs/p/1-1:1.0/ttyUSB0"],
     2, "", ["scandir: /sysfs/p/1-1:1.0: " + ENOENT]),
    ("paths", "/sys path without interface number", None, ["/sys/class/tty/ttyUSB0"],
     1, "", ["invalid interface number"]),
]


# Faults where the program meets the system, one per case:
#   ("nofile", P)       the type file P (under the device folder) is a FIFO;
#                       once the program has it open, its process may hold
#                       no more descriptors than it has, then it reads "Bulk"
#   ("unreadable", P)   the tree's path P allows nobody anything; the program
#                       runs as "nobody" when the tests run as root
#   ("closed-stdout",)  the program starts with its standard output closed
# A closed output would also hit an emulator or valgrind in front of the
# program: that case runs on the bare binary only.
FAULTS = [
    # name, tree, arguments, fault, status, standard output, messages
    ("too many open files while scanning", {0: q(0), 1: "ttyUSB1 ep_81"}, ["-s", port(1)],
     ("nofile", "1-1:1.1/ep_81/type"),
     2, "", ["scandir: {T}/1-1:1.0: Too many open files"]),
    ("type file that cannot be read", {0: q(0)}, ["-s", port(0)],
     ("unreadable", "1-1:1.0/ep_80/type"),
     2, "", ["fopen: {T}/1-1:1.0/ep_80/type: Permission denied"]),
    ("interface folder that cannot be listed", {0: q(0), 1: q(1)}, ["-s", port(1)],
     ("unreadable", "1-1:1.0"),
     2, "", ["scandir: {T}/1-1:1.0: Permission denied"]),
    ("interface below a gap that cannot be listed", LTE_MODULE, ["-s", port(8, 3)],
     ("unreadable", "1-1:1.3"),
     2, "", ["scandir: {T}/1-1:1.3: Permission denied"]),
    ("standard output closed", {0: q(0)}, ["-s", port(0)], ("closed-stdout",),
     2, "", ["stdout: Bad file descriptor"]),
]
CASES += [("faults", name, tree, args, status, out, messages, fault)
          for name, tree, args, fault, status, out, messages in FAULTS]

NOBODY = 65534


def fault_setup(fault, root):
    """Puts the fault into the tree; returns the function that puts it into
    the child before the program starts, or None."""
    if fault is None:
        return None
    kind = fault[0]
    if kind == "nofile":
        os.mkfifo(os.path.join(root, "1-1", fault[1]))
        return None
    if kind == "closed-stdout":
        return lambda: os.close(1)
    if kind == "unreadable":
        os.chmod(os.path.join(root, "1-1", fault[1]), 0)
        if os.geteuid() != 0:
            return None
        os.chmod(root, 0o755)   # the temporary folder is private to its owner

        def as_nobody():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        return as_nobody
    raise ValueError("unknown fault %r" % (fault,))


def limit_descriptors_at(proc, fifo):
    """Waits until the program has opened the FIFO for reading, lowers its
    descriptor limit so that it can open nothing more once the FIFO is
    closed, and gives it a line."""
    deadline = time.monotonic() + 30
    writer = None
    while proc.poll() is None and time.monotonic() < deadline:
        try:
            if writer is None:
                # Succeeds once the program waits in its open for a writer.
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            held = [int(fd) for fd in os.listdir("/proc/%d/fd" % proc.pid)
                    if os.path.realpath("/proc/%d/fd/%s" % (proc.pid, fd)) == fifo]
            if held:
                # Once the FIFO is closed again, its number is the first the
                # program cannot have.
                resource.prlimit(proc.pid, resource.RLIMIT_NOFILE, (held[0], held[0]))
                os.write(writer, b"Bulk\n")
                break
        except OSError:
            pass
        time.sleep(0.01)
    if writer is not None:
        os.close(writer)


def clear_faults(root):
    """Lets the temporary folder be removed after an "unreadable" fault."""
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, 0o755)


def build_tree(root, tree):
    for number, entries in tree.items():
        iface = os.path.join(root, "1-1", "1-1:1.%d" % number)
        os.makedirs(iface)
        for entry in entries.split():
            name, _, text = entry.partition("=")
            path = os.path.join(iface, name)
            os.makedirs(path)
            if name.startswith("ttyUSB") and name[6:].isdigit():
                os.makedirs(os.path.join(path, "tty", name))
            if text == "@":
                os.symlink("missing", os.path.join(path, "type"))
            elif text:
                with open(os.path.join(path, "type"), "w") as f:
                    f.write(text.replace("/", "\n") + "\n")


def message_pattern(lines, root):
    text = "".join("%s%s\n" % ("" if line.startswith("...") else "usbttyfind: ",
                                fill(line, {"T": root})) for line in lines)
    return pattern(text, {"...": ".*"})


def run_case(command, case):
    """True when the case passed, False when it failed, None when skipped."""
    _, name, tree, args, status, out, messages = case[:7]
    fault = case[7] if len(case) > 7 else None
    if fault and fault[0] == "closed-stdout" and len(command) > 1:
        print("skip %s: the program runs behind %s" % (name, command[0]))
        return None
    with tempfile.TemporaryDirectory() as root:
        build_tree(root, tree or {})
        setup = fault_setup(fault, root)
        env = None
        if fault and fault[0] == "nofile":
            # A sanitizer build's leak check needs descriptors of its own at
            # exit; valgrind's memcheck covers leaks on this path.
            options = os.environ.get("ASAN_OPTIONS", "")
            env = dict(os.environ, ASAN_OPTIONS=(options + ":" if options else "") + "detect_leaks=0")
        device = os.path.join(root, "1-1")
        args = [fill(a, {"T": device}) for a in args]
        stdout = subprocess.PIPE
        if args and args[-1].startswith(">"):
            stdout = open(args.pop()[1:], "w")
        try:
            proc = subprocess.Popen(command + args, cwd=root, stdout=stdout,
                                    stderr=subprocess.PIPE, preexec_fn=setup, env=env)
            if fault and fault[0] == "nofile":
                limit_descriptors_at(proc, os.path.realpath(os.path.join(root, "1-1", fault[1])))
            proc.stdout, proc.stderr = proc.communicate(timeout=60)
        finally:
            if stdout is not subprocess.PIPE:
                stdout.close()
            clear_faults(root)
        got_out = (proc.stdout or b"").decode(errors="replace")
        got_err = proc.stderr.decode(errors="replace")
        wrong = []
        if proc.returncode != status:
            wrong.append("status %d, expected %d" % (proc.returncode, status))
        if got_out != out:
            wrong.append("output %r, expected %r" % (got_out, out))
        if not re.fullmatch(message_pattern(messages, device), got_err, re.S):
            wrong.append("messages %r, expected %r" % (got_err, messages))
        if wrong:
            print("FAIL %s: usbttyfind %s\n    %s"
                  % (name, " ".join(map(repr, args)), "\n    ".join(wrong)))
            return False
        print("ok   %s" % name)
        return True


def main():
    chosen = chosen_case(lambda group: [c[1] for c in CASES if group in (None, c[0])])
    if len(sys.argv) < 4 or sys.argv[2] != "--":
        sys.exit(__doc__)
    group, command = sys.argv[1], sys.argv[3:]
    # Cases run in their own folder: keep relative program paths working.
    command = [os.path.abspath(w) if "/" in w and os.path.exists(w) else w
               for w in command]
    cases = [c for c in CASES if c[0] == group]
    if not cases:
        sys.exit("no cases in group %r" % group)
    results = [run_case(command, c) for c in only(cases, chosen, lambda c: c[1])]
    sys.exit(exit_status(results))


if __name__ == "__main__":
    main()
