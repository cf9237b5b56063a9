#!/usr/bin/env python3
"""Runs the installed examples for script writers (the udev rule's program
and the modem-link script) on a copy of a modem's sysfs tree.

    examples_test.py [--case NAME] EXAMPLES_DIR -- COMMAND...
    examples_test.py --list

COMMAND runs usbttyfind (the binary, possibly behind an emulator). The
tree is usbttyfind/examples/sys with the class/tty links that the kernel
adds: a three-port modem whose command port is ttyUSB1, and an LTE module
with gaps in its interface numbers whose command port is ttyUSB4.
"--case" runs one case, "--list" names the cases (caserunner.py).
"""

import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from caserunner import chosen_case, exit_status, only  # noqa: E402

HUB = "devices/platform/at91_ohci/usb1"
# The interface folder of each port: a three-port modem (1-1) and an LTE
# module that numbers its interfaces 0, 2, 3, 8 (1-2).
PORTS = {"ttyUSB0": "1-1/1-1:1.1", "ttyUSB1": "1-1/1-1:1.2", "ttyUSB2": "1-1/1-1:1.3",
         "ttyUSB3": "1-2/1-2:1.0", "ttyUSB4": "1-2/1-2:1.2", "ttyUSB5": "1-2/1-2:1.3",
         "ttyUSB6": "1-2/1-2:1.8"}
COMMAND_PORTS = ("ttyUSB1", "ttyUSB4")

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: got %r, expected %r" % (what, got, expected))


def make_tree(examples, root, ports):
    """A copy of the example tree under root/sys with class links for ports."""
    shutil.copytree(os.path.join(examples, "sys"), os.path.join(root, "sys"), symlinks=True)
    os.makedirs(os.path.join(root, "sys/class/tty"))
    for name in ports:
        target = "../../%s/%s/%s/tty/%s" % (HUB, PORTS[name], name, name)
        os.symlink(target, os.path.join(root, "sys/class/tty", name))


def write_tool(path, body):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, 0o755)


def udev_program(rule_file):
    """The PROGRAM of the rule, as udev passes it: "$$" is "$"."""
    with open(rule_file) as f:
        text = f.read().replace("\\\n", " ")
    match = re.search(r'PROGRAM="([^"]*)"', text)
    return match.group(1).replace("$$", "$")


def test_udev_rule(examples, tool, tmp):
    make_tree(examples, tmp, [])
    # The rule names the installed tool and the port's path without /sys;
    # here /sys is the copy of the tree.
    fake = os.path.join(tmp, "usbttyfind-in-tree")
    write_tool(fake, 'exec %s -s "%s/sys$1"' % (" ".join(map(shlex.quote, tool)), tmp))
    program = udev_program(os.path.join(examples, "70-modem.rules"))
    check("rule runs the installed tool", "/usr/bin/usbttyfind %p" in program, True)
    for name, interface in sorted(PORTS.items()):
        devpath = "/%s/%s/%s/tty/%s" % (HUB, interface, name, name)
        command = program.replace("/usr/bin/usbttyfind", fake)
        command = command.replace("%p", devpath).replace("%k", name)
        status = subprocess.call(shlex.split(command))
        check("rule on %s matches" % name, status == 0, name in COMMAND_PORTS)


def run_script(examples, tool, tmp, ports, stale_link=False):
    make_tree(examples, tmp, ports)
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir)
    write_tool(os.path.join(bindir, "usbttyfind"), 'exec %s "$@"' % " ".join(map(shlex.quote, tool)))
    link = os.path.join(tmp, "modem")
    if stale_link:
        os.symlink("ttyUSB7", link)
    env = dict(os.environ, SYSFS=os.path.join(tmp, "sys"),
               PATH=bindir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
    result = subprocess.run(["sh", os.path.join(examples, "modem-link"), link], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    target = os.readlink(link) if os.path.islink(link) else None
    return result.returncode, result.stdout, target, link


SCRIPT_CASES = [
    # name, ports present, stale link, status, link target
    ("all three ports: the command port", ["ttyUSB0", "ttyUSB1", "ttyUSB2"], False, 0, "ttyUSB1"),
    ("only the second AT port present", ["ttyUSB2"], True, 0, "ttyUSB1"),
    ("only a port below every interrupt endpoint", ["ttyUSB0"], True, 1, None),
    ("LTE module with gaps in its interface numbers", ["ttyUSB3", "ttyUSB4", "ttyUSB5", "ttyUSB6"],
     False, 0, "ttyUSB4"),
    ("no modem", [], False, 1, None),
]


UDEV_RULE = "the udev rule's program on each port"


def script_case(examples, tool, case):
    name, ports, stale, status, target = case
    with tempfile.TemporaryDirectory() as tmp:
        got_status, out, got_target, link = run_script(examples, tool, tmp, ports, stale)
        check(name + ": status", got_status, status)
        check(name + ": link", got_target, target)
        if status == 0:
            check(name + ": message", out, "%s -> %s\n" % (link, target))


def udev_case(examples, tool):
    with tempfile.TemporaryDirectory() as tmp:
        test_udev_rule(examples, tool, tmp)


def main():
    chosen = chosen_case(lambda group: [UDEV_RULE] + [c[0] for c in SCRIPT_CASES])
    args = sys.argv[1:]
    split = args.index("--")
    examples, tool = args[0], args[split + 1:]
    cases = [(UDEV_RULE, lambda: udev_case(examples, tool))]
    cases += [(c[0], lambda c=c: script_case(examples, tool, c)) for c in SCRIPT_CASES]
    results = []
    for name, run in only(cases, chosen, lambda c: c[0]):
        before = len(failures)
        run()
        results.append(len(failures) == before)
        print("%s %s" % ("ok  " if results[-1] else "FAIL", name))
    for f in failures:
        print(f)
    return exit_status(results)


if __name__ == "__main__":
    sys.exit(main())
