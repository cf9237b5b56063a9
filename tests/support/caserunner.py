"""The command line that every case runner shares, so that CTest registers
one test per case (panel_case_tests in cmake/PanelTesting.cmake):

    RUNNER --list [GROUP]              the names of the cases (of GROUP), one a line
    RUNNER --case NAME ARGUMENTS...    only the case of that name

Without "--case" a runner runs all its cases (of the group its arguments
name). A case that cannot run here (behind an emulator, say) is skipped:
alone, it ends the runner with CTest's skip status."""

import sys

# The status of a run whose cases were all skipped: the SKIP_RETURN_CODE
# of every registered case.
SKIPPED = 77


def chosen_case(names):
    """Answers "--list [GROUP]" with names(GROUP or None), a list of case
    names, and ends the program. Takes "--case NAME" off sys.argv and
    returns NAME; None without it."""
    if len(sys.argv) > 1 and sys.argv[1] == "--list":
        listed = names(sys.argv[2] if len(sys.argv) > 2 else None)
        seen = set()
        for name in listed:
            # CTest runs a case by its name, one a line.
            if not name or "\n" in name or name in seen:
                sys.exit("case name %r: empty, repeated or with a line break" % name)
            seen.add(name)
            print(name)
        sys.exit(0)
    if len(sys.argv) > 2 and sys.argv[1] == "--case":
        name = sys.argv[2]
        del sys.argv[1:3]
        return name
    return None


def only(cases, chosen, name_of):
    """The cases to run: all of them, or the one named chosen."""
    if chosen is None:
        return cases
    picked = [case for case in cases if name_of(case) == chosen]
    if not picked:
        sys.exit("no case %r" % chosen)
    return picked


def exit_status(results):
    """The runner's status for the cases' results: True passed, False
    failed, None skipped."""
    if False in results:
        return 1
    if results and all(result is None for result in results):
        return SKIPPED
    return 0
