/*
 * What libPlcShell and its command helper, the program plcshellrun
 * installed beside it, agree on. The component starts the helper (vfork
 * and exec, so that nothing of the runtime's memory is copied) for every
 * command; the helper starts the command in a session of its own, waits
 * for it and reports.
 *
 *   plcshellrun [-a] [-n] -- COMMAND
 *
 * runs `/bin/sh -c COMMAND`, with -n through `/bin/nice -n 20`; with -a the
 * helper is a child subreaper that waits for whatever the command leaves
 * running, for a runtime that would get those processes otherwise (PID 1
 * or a subreaper itself).
 *
 * The helper starts with every signal blocked and with these descriptors:
 * 0, 1 and 2 are the command's standard input, output and error; 3 is the
 * write end of its report pipe; 4 the write end of the end pipe, which the
 * component shares among all its helpers. The report is two 32-bit words:
 * the command's pid once the command runs in its own session (it has
 * exec'd), then the command's wait status; or, when no command ran, one
 * of the codes below and the errno that says why. Just before it ends the
 * helper writes a PlcShellHelperEnd record into the end pipe, so that the
 * component reaps it by its pid without holding anything of it.
 *
 * C and C++98.
 */
#ifndef PLCSHELL_COMMANDHELPER_H
#define PLCSHELL_COMMANDHELPER_H

#include "descriptors.h"

#include <errno.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <unistd.h>

#define PLCSHELL_HELPER_NAME "plcshellrun"

#define PLCSHELL_HELPER_REPORT_FD 3
#define PLCSHELL_HELPER_END_FD 4
#define PLCSHELL_HELPER_FIRST_FREE_FD 5

/* First report word when no command ran: the helper could not start it,
   or the helper itself could not be started. */
#define PLCSHELL_COMMAND_NOT_STARTED (-1)
#define PLCSHELL_HELPER_NOT_STARTED (-2)

/* Sent to a helper: end everything in the command's session (what was
   put in a session of its own is spared), SIGTERM at once and SIGKILL
   after the grace. The helper sees this through even when the component
   has let it go or is gone. */
#define PLCSHELL_HELPER_END_SIGNAL SIGUSR1
#define PLCSHELL_TERM_GRACE_MS 500

/* Written by a helper as it ends: its pid, and whether it was a subreaper
   (which may outlive its command for long). */
struct PlcShellHelperEnd {
    int32_t pid;
    int32_t adopts;
};

/* The last a helper (or the process that failed to become one) does: it
   tells the component to reap it. System calls only. */
static inline void plcshellAnnounceEnd(int ends, int32_t adopts)
{
    struct PlcShellHelperEnd end;
    end.pid = (int32_t)getpid();
    end.adopts = adopts;
    panelWriteAll(ends, &end, sizeof end);
}

/* A start that ran no command, as the report says it: `code`, one of the
   codes above, and the errno; then the end. System calls only. */
static inline void plcshellReportNoCommand(int report, int ends, int32_t code, int err, int32_t adopts)
{
    int32_t words[2];
    words[0] = code;
    words[1] = err;
    panelWriteAll(report, words, sizeof words);
    plcshellAnnounceEnd(ends, adopts);
}

#endif
