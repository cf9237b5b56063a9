#!/usr/bin/env python3
"""The runtime host's guide holds: its example script, run by the host
with the component, prints what the guide shows, and `plcruntime -h`
prints the text the guide quotes.

    host_guide_test.py GUIDE COMPONENT -- HOST...

HOST is the host's command (with the emulator in front in the ARM build).
"""
import subprocess
import sys
import tempfile
from pathlib import Path


def indented_block(lines, start):
    """The lines of the indented block that begins at lines[start], without
    their indent; blank lines inside the block are kept."""
    block = []
    for line in lines[start:]:
        if line.startswith("    "):
            block.append(line[4:])
        elif not line.strip():
            block.append("")
        else:
            break
    while block and not block[-1]:
        block.pop()
    return block


def find(lines, text):
    for i, line in enumerate(lines):
        if line == "    " + text:
            return i
    sys.exit(f"guide: no line '{text}'")


def main():
    split = sys.argv.index("--")
    guide, component = sys.argv[1:split]
    host = sys.argv[split + 1:]
    lines = Path(guide).read_text().split("\n")
    failures = 0

    # The example: `$ cat hello.plc`, the script, `$ plcruntime ...`, its output.
    block = indented_block(lines, find(lines, "$ cat hello.plc"))
    run = next(i for i, line in enumerate(block) if line.startswith("$ ") and i > 0)
    script, shown = block[1:run], block[run + 1:]
    with tempfile.TemporaryDirectory() as board:
        path = Path(board) / "hello.plc"
        path.write_text("\n".join(script) + "\n")
        got = subprocess.run(host + ["-l", component, "-r", board, str(path)],
                             capture_output=True, text=True, timeout=120)
    if got.returncode != 0 or got.stdout.rstrip("\n").split("\n") != shown:
        failures += 1
        print(f"the example printed (exit status {got.returncode}):\n{got.stdout}{got.stderr}"
              "where the guide shows:\n" + "\n".join(shown))

    # The help text.
    shown = indented_block(lines, find(lines, "$ plcruntime -h"))[1:]
    got = subprocess.run(host + ["-h"], capture_output=True, text=True, timeout=60)
    if got.returncode != 0 or got.stdout.rstrip("\n").split("\n") != shown:
        failures += 1
        print(f"plcruntime -h printed (exit status {got.returncode}):\n{got.stdout}"
              "where the guide shows:\n" + "\n".join(shown))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
