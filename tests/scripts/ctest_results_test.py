#!/usr/bin/env python3
"""The test command's totals from what this CTest writes: a small project
whose tests end in every way a test can end, run by CTest into a JUnit
file, counted by scripts/ctest-results.py the way CTest counts them.

    ctest_results_test.py CMAKE CTEST"""

import os
import subprocess
import sys
import tempfile

PROJECT = r"""
cmake_minimum_required(VERSION 3.20)
project(endings NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME fails COMMAND false)
add_test(NAME skips COMMAND sh -c "echo first line; echo 'no recordings here: skipped'; exit 77")
set_tests_properties(skips PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME skips_by_its_output COMMAND sh -c "echo '[  SKIPPED ] by its output'")
set_tests_properties(skips_by_its_output PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
add_test(NAME has_no_program COMMAND /nonexistent/program)
add_test(NAME sets_up_and_fails COMMAND false)
set_tests_properties(sets_up_and_fails PROPERTIES FIXTURES_SETUP broken)
add_test(NAME needs_the_failed_setup COMMAND true)
set_tests_properties(needs_the_failed_setup PROPERTIES FIXTURES_REQUIRED broken)
add_test(NAME times_out COMMAND sleep 30)
set_tests_properties(times_out PROPERTIES TIMEOUT 0.5)
add_test(NAME is_disabled COMMAND false)
set_tests_properties(is_disabled PROPERTIES DISABLED ON)
"""

# CTest's own count: one passed; failed, no program, the fixture's setup,
# the test that needed it and the time-out failed; two skipped; the
# disabled test in neither.
WANT = "1 5 2"
WANT_REASONS = ["no recordings here: skipped", "[  SKIPPED ] by its output"]


def main():
    cmake, ctest = sys.argv[1:3]
    results = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                           "scripts", "ctest-results.py")
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT)
        build = os.path.join(tmp, "build")
        subprocess.run([cmake, "-S", tmp, "-B", build], check=True, stdout=subprocess.DEVNULL)
        junit = os.path.join(tmp, "results.xml")
        run = subprocess.run([ctest, "--test-dir", build, "--output-junit", junit],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if run.returncode == 0:
            sys.exit("CTest passed a run with failed tests")
        got = subprocess.run([sys.executable, results, junit], capture_output=True, text=True,
                             check=True)
    wrong = []
    if got.stdout.strip() != WANT:
        wrong.append("totals %r, want %r (passed failed skipped)" % (got.stdout.strip(), WANT))
    if sorted(got.stderr.splitlines()) != sorted(WANT_REASONS):
        wrong.append("reasons %r, want %r" % (got.stderr.splitlines(), WANT_REASONS))
    for line in wrong:
        print("FAIL " + line)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
