#!/usr/bin/env python3
"""Runs the examples for script writers on a copy of a modem's sysfs tree:
the installed udev rule's program and modem-link script, and the script
examples of the manual page (which shows the same rule).

    examples_test.py [--case NAME] EXAMPLES_DIR MANUAL -- COMMAND...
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
    """A copy of the example tree under root/sys with class links for ports
    (None: without a class folder, as the example tree is)."""
    shutil.copytree(os.path.join(examples, "sys"), os.path.join(root, "sys"), symlinks=True)
    if ports is None:
        return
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


def manual_examples(manual):
    """The literal blocks of the manual page, as a reader sees them."""
    with open(manual) as f:
        text = f.read()
    blocks = re.findall(r"^\.Bd -literal[^\n]*\n(.*?)^\.Ed$", text, re.S | re.M)
    return [b.replace("\\-", "-").replace("\\e", "\\") for b in blocks]


def manual_example(manual, marker):
    found = [b for b in manual_examples(manual) if marker in b]
    check("one example of the manual holds %r" % marker, len(found), 1)
    return found[0] if found else ""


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


def tool_dir(tool, tmp):
    """A folder for PATH whose usbttyfind runs the tool."""
    bindir = os.path.join(tmp, "bin")
    os.makedirs(bindir)
    write_tool(os.path.join(bindir, "usbttyfind"), 'exec %s "$@"' % " ".join(map(shlex.quote, tool)))
    return bindir


def run_shell(tool, tmp, script, args=(), **env):
    """sh running script with the tool as usbttyfind on its PATH."""
    env = dict(os.environ, PATH=tool_dir(tool, tmp) + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"),
               **env)
    return subprocess.run(["sh", "-c", script, "sh"] + list(args), env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, universal_newlines=True)


def run_script(examples, tool, tmp, ports, stale_link=False):
    make_tree(examples, tmp, ports)
    link = os.path.join(tmp, "modem")
    if stale_link:
        os.symlink("ttyUSB7", link)
    with open(os.path.join(examples, "modem-link")) as f:
        script = f.read()
    result = run_shell(tool, tmp, script, [link], SYSFS=os.path.join(tmp, "sys"))
    target = os.readlink(link) if os.path.islink(link) else None
    return result, target, link


FAILED = "modem-link: no ttyUSB port in {T}/sys/class/tty belongs to a USB interface with an " \
         "interrupt endpoint\n"
REMOVED = "modem-link: removed the old {T}/modem\n"
SCRIPT_CASES = [
    # name, ports present (None: no class folder), stale link, status, link target,
    # standard error
    ("all three ports: the command port", ["ttyUSB0", "ttyUSB1", "ttyUSB2"], False, 0, "ttyUSB1", ""),
    ("only the second AT port present", ["ttyUSB2"], True, 0, "ttyUSB1", ""),
    ("only a port below every interrupt endpoint", ["ttyUSB0"], True, 1, None, FAILED + REMOVED),
    ("LTE module with gaps in its interface numbers", ["ttyUSB3", "ttyUSB4", "ttyUSB5", "ttyUSB6"],
     False, 0, "ttyUSB4", ""),
    ("no modem", [], True, 1, None,
     "modem-link: no ttyUSB port in {T}/sys/class/tty: is the modem plugged in?\n" + REMOVED),
    ("a tree without class/tty, as the example tree is", None, False, 1, None,
     "modem-link: {T}/sys/class/tty is missing: {T}/sys is not a sysfs tree with tty devices\n"),
]


def test_manual_scripts(manual, tool):
    """The manual's script examples, /sys and /dev/modem of the loop moved
    into a copy of the tree."""
    found = manual_example(manual, 'echo "modem on /dev/$port"')
    for name, devpath, out in [
            ("the command port", "/%s/1-1/1-1:1.2/ttyUSB1/tty/ttyUSB1" % HUB, "modem on /dev/ttyUSB1\n"),
            ("a port of no interface with an interrupt endpoint", "/%s/1-1/1-1:1.1/ttyUSB0" % HUB, ""),
            ("a path that names no ttyUSB port (status 1 too)", "/%s/1-1/1-1:1.2" % HUB, "")]:
        with tempfile.TemporaryDirectory() as tmp:
            make_tree(EXAMPLES, tmp, [])
            # The tool reads the copy of the tree for /sys.
            script = found.replace('usbttyfind "$DEVPATH"', 'usbttyfind -s "%s/sys$DEVPATH"' % tmp)
            result = run_shell(tool, tmp, script, DEVPATH=devpath)
            check("manual's script on %s" % name, result.stdout, out)
    loop = manual_example(manual, "for tty in /sys/class/tty/ttyUSB*")
    for name, ports, target in [("all three ports", ["ttyUSB0", "ttyUSB1", "ttyUSB2"], "ttyUSB1"),
                                ("only a bulk port", ["ttyUSB0"], None)]:
        with tempfile.TemporaryDirectory() as tmp:
            make_tree(EXAMPLES, tmp, ports)
            script = loop.replace("/sys/", tmp + "/sys/").replace("/dev/modem", tmp + "/modem")
            run_shell(tool, tmp, script)
            link = os.path.join(tmp, "modem")
            check("manual's loop on %s" % name, os.readlink(link) if os.path.islink(link) else None,
                  target)
    # The commands shown with their output, on the example tree as /sys.
    for block in manual_examples(manual):
        lines = block.splitlines()
        if not lines[0].startswith("$ usbttyfind /") or len(lines) < 2:
            continue
        path = lines[0].split()[-1]
        result = subprocess.run(tool + ["-s", os.path.join(EXAMPLES, "sys") + path],
                                stdout=subprocess.PIPE, universal_newlines=True)
        check("manual's %s" % lines[0], result.stdout.splitlines(), lines[1:])
    rule = manual_example(manual, 'SYMLINK+="modem"')
    with open(os.path.join(EXAMPLES, "70-modem.rules")) as f:
        installed = [line for line in f.read().splitlines() if line and not line.startswith("#")]
    check("the manual's udev rule is the installed one", rule.splitlines(), installed)


UDEV_RULE = "the udev rule's program on each port"
MANUAL_SCRIPTS = "the manual's script examples"


def script_case(examples, tool, case):
    name, ports, stale, status, target, err = case
    with tempfile.TemporaryDirectory() as tmp:
        result, got_target, link = run_script(examples, tool, tmp, ports, stale)
        check(name + ": status", result.returncode, status)
        check(name + ": link", got_target, target)
        check(name + ": standard output", result.stdout,
              "%s -> %s\n" % (link, target) if status == 0 else "")
        check(name + ": standard error", result.stderr, err.replace("{T}", tmp))


def udev_case(examples, tool):
    with tempfile.TemporaryDirectory() as tmp:
        test_udev_rule(examples, tool, tmp)


EXAMPLES = None


def main():
    global EXAMPLES
    chosen = chosen_case(lambda group: [UDEV_RULE] + [c[0] for c in SCRIPT_CASES] + [MANUAL_SCRIPTS])
    args = sys.argv[1:]
    split = args.index("--")
    EXAMPLES, manual, tool = args[0], args[1], args[split + 1:]
    cases = [(UDEV_RULE, lambda: udev_case(EXAMPLES, tool))]
    cases += [(c[0], lambda c=c: script_case(EXAMPLES, tool, c)) for c in SCRIPT_CASES]
    cases.append((MANUAL_SCRIPTS, lambda: test_manual_scripts(manual, tool)))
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
