#!/usr/bin/env python3
"""The steps of a workflow preset of CMakePresets.json, one "TYPE PRESET" a
line (TYPE: configure, build, test), in the order cmake --workflow runs
them; the test command runs them one by one to say which step failed.

    workflow-steps.py PRESETS-FILE WORKFLOW"""

import json
import sys


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1]) as f:
        workflows = json.load(f).get("workflowPresets", [])
    for workflow in workflows:
        if workflow["name"] == sys.argv[2]:
            for step in workflow["steps"]:
                print(step["type"], step["name"])
            return
    sys.exit("no workflow preset %r in %s" % (sys.argv[2], sys.argv[1]))


if __name__ == "__main__":
    main()
