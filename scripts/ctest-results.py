#!/usr/bin/env python3
"""The totals of a CTest run from its JUnit file (ctest --output-junit):
prints "PASSED FAILED SKIPPED" and writes to standard error the last line
of what each skipped test said (its reason: "... skipped"; the test's name
and CTest's reason when it said nothing).

    ctest-results.py JUNIT-FILE

Tests count as CTest counts them: skipped when they ended with their
SKIP_RETURN_CODE or matched their SKIP_REGULAR_EXPRESSION, failed when they
failed, timed out or did not run (a missing program, a failed fixture);
disabled tests are not counted."""

import sys
import xml.etree.ElementTree as ET


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    passed = failed = skipped = 0
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        status = case.get("status")
        reason = case.find("skipped")
        if status == "run":
            passed += 1
        elif status == "disabled":
            continue
        elif reason is not None and reason.get("message", "").startswith("SKIP_"):
            skipped += 1
            said = (case.findtext("system-out") or "").strip().splitlines()
            print(said[-1] if said else "%s: skipped (%s)" % (case.get("name"), reason.get("message")),
                  file=sys.stderr)
        else:
            failed += 1
    print(passed, failed, skipped)


if __name__ == "__main__":
    main()
