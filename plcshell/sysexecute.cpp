/*
 * sysexecute: runs a command and returns its status, holding up the
 * calling PLC task until the command's shell has ended.
 *
 * Like every command of the component, it starts through commandstart.h:
 * in a session of its own (a `kill 0` in it cannot reach the runtime),
 * with default signal dispositions and an empty signal mask whatever the
 * runtime set, below the helper program plcshellrun, which waits for it
 * and reports its wait status through a pipe. The runtime's threads reap
 * only those helpers, each by its pid, once the helper has announced its
 * end.
 */
#include "commandslots.h"
#include "commandstart.h"
#include "descriptors.h"
#include "externalcalls.h"
#include "msticks.h"
#include "plcShell.h"
#include "plcShell_p.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace {

/* How long an ending helper may take to close its report once its
   command's status is in. */
const uint32_t kHelperLeavesMs = 1000;

/* Reads the report until the status is in (or, with `toTheEnd`, until the
   helper has closed the pipe), the pipe has closed, `until` has passed (a
   tick; 0: no limit), or the library is going away. */
void awaitReport(int fd, CommandReport *report, bool toTheEnd, uint32_t until)
{
    while (!externalCallsRefused()) {
        if (!readReport(fd, report) || (reportHasStatus(*report) && !toTheEnd))
            return;
        const int32_t left = until ? int32_t(until - msTick()) : kCallPollMs;
        if (left <= 0)
            return;
        struct pollfd wait = { fd, POLLIN, 0 };
        poll(&wait, 1, left < kCallPollMs ? left : kCallPollMs);
    }
}

/* What a sysexecute call holds while it waits for its command. A task
   cancelled in the middle (a runtime's watchdog) lets go of the command
   in the clean-up: the helper leaves and announces its end, and the worker
   reaps it. */
struct SysexecuteCall {
    int report;
};

void endSysexecuteCall(void *arg)
{
    SysexecuteCall *call = static_cast<SysexecuteCall *>(arg);
    if (call->report >= 0)
        close(call->report);
    call->report = -1;
    leaveCall();
}

} // namespace

extern "C" int32_t sysexecute(SysExecuteParams *params)
{
    int32_t status = -1;
    if (!enterCall()) {
        params->result = status;
        return status;
    }
    SysexecuteCall call = { -1 };
    pthread_cleanup_push(endSysexecuteCall, &call);
    char command[sizeof params->command + 1];
    copyText(command, params->command, sizeof command);
    CommandStart how;
    how.command = command;
    how.niced = false;
    how.nullInput = false;
    how.output = -1;
    how.errorOutput = -1;
    StartedCommand started;
    if (startCommand(how, &started)) {
        call.report = started.report;
        panelSetNonBlocking(started.report);
        CommandReport report;
        clearReport(&report);
        awaitReport(started.report, &report, false, 0);
        if (reportHasStatus(report) && !reportStartFailed(report))
            status = report.words[1];
        /* The helper ends right after the status (a subreaper once what
           the command left has ended) and announces it: the worker reaps
           it, and the task goes on meanwhile. Without a worker, one that
           ends right away is reaped here, so that no zombie waits. */
        if (!started.adoptsOrphans && reportHasStatus(report) && !commandWorkerActive()) {
            const uint32_t until = waitTick(msTick() + kHelperLeavesMs);
            awaitReport(started.report, &report, true, until);
            /* Its report closes as it exits, a moment before it can be
               reaped: that moment is waited out without sleeping first. */
            for (int tries = 0; report.closed && !reapHelper(started.helper) && !silentFor(until, msTick(), 0);
                 ++tries) {
                if (tries < 100)
                    sched_yield();
                else
                    usleep(1000);
            }
        }
    }
    pthread_cleanup_pop(1);
    params->result = status;
    return status;
}
