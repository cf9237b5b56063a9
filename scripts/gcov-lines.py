#!/usr/bin/env python3
"""What share of the executable lines of the sources under a folder ran.

    gcov-lines.py [--unrun] SOURCE-FOLDER BUILD-FOLDER

Reads every gcov notes file (.gcno) under BUILD-FOLDER with its data (.gcda,
where the object's code ran) through gcov's JSON output. A line is
executable when any object holds code for it (a header's inline function
counts where an object uses it) and ran when any object ran it. Prints one
row per source file under SOURCE-FOLDER and one for all of them; --unrun
also lists each file's functions that never ran.
"""
import json
import os
import subprocess
import sys
from collections import defaultdict


def gcov_records(notes):
    """gcov's JSON record of each notes file (one line of output per file)."""
    for start in range(0, len(notes), 200):
        out = subprocess.run(["gcov", "--json-format", "--stdout"] + notes[start:start + 200],
                             capture_output=True, text=True, check=True, cwd="/").stdout
        for line in out.splitlines():
            if line.strip():
                yield json.loads(line)


def main(argv):
    unrun = "--unrun" in argv
    args = [a for a in argv if a != "--unrun"]
    if len(args) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    sources, build = (os.path.realpath(a) for a in args)
    notes = sorted(os.path.join(d, f) for d, _, files in os.walk(build)
                   for f in files if f.endswith(".gcno"))
    ran = defaultdict(dict)        # file -> line -> ran
    functions = defaultdict(dict)  # file -> (line, name) -> ran
    for record in gcov_records(notes):
        cwd = record.get("current_working_directory", "/")
        for entry in record["files"]:
            path = os.path.realpath(os.path.join(cwd, entry["file"]))
            if not path.startswith(sources + os.sep):
                continue
            lines = ran[path]
            for line in entry["lines"]:
                n = line["line_number"]
                lines[n] = lines.get(n, False) or line["count"] > 0
            funcs = functions[path]
            for f in entry["functions"]:
                key = (f["start_line"], f["demangled_name"])
                funcs[key] = funcs.get(key, False) or f["execution_count"] > 0
    if not ran:
        print(f"no coverage data for {sources} under {build}", file=sys.stderr)
        return 1
    total = reached = 0
    print(f"{'lines':>6} {'ran':>6} {'share':>6}  file")
    for path in sorted(ran):
        lines = ran[path]
        n, r = len(lines), sum(lines.values())
        total, reached = total + n, reached + r
        print(f"{n:6} {r:6} {100 * r / n:5.0f} %  {os.path.relpath(path, sources)}")
        if unrun:
            for line, name in sorted(k for k, v in functions[path].items() if not v):
                print(f"{'':22}never ran: {line}: {name}")
    print(f"{total:6} {reached:6} {100 * reached / total:5.1f} %  all")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
