/*
 * The records of started commands and of the helpers that announced
 * their end.
 */
#include "commandprocesses.h"
#include "descriptors.h"
#include "msticks.h"
#include "plcShell_p.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const size_t kDrainPerPass = 4096;

CommandProcess s_processes[kProcessCount];
int32_t s_processesInUse;      /* so that an idle pass need not look at each */

/* Helpers that announced their end, reaped by their pid once they are
   gone. A child of ours cannot have its pid taken by another process
   before it is reaped; only a runtime that reaps children itself can make
   the pid free, so a pid is tried for a while and then given up. */
const int kEndedMax = 64;
const uint32_t kReapPatienceMs = 30000;

struct EndedHelper {
    pid_t pid;
    uint32_t since;             /* ms tick of the announcement */
};

EndedHelper s_ended[kEndedMax];
int s_endedCount;               /* the worker's, and the unload's after it */

/* A daemon's output: read and dropped, freed when it closes. */
void serveLeftProcess(CommandProcess &p)
{
    if (p.out >= 0) {
        char sink[kDrainPerPass];
        ssize_t n = panelRead(p.out, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            panelCloseFd(&p.out);
    }
    if (p.out < 0)
        freeProcess(p);
}

} // namespace

CommandProcess *takeProcess()
{
    for (int i = 0; i < kProcessCount; ++i) {
        if (atomicSwap(&s_processes[i].use, int32_t(ProcessFree), int32_t(ProcessTaken))) {
            atomicAdd(&s_processesInUse, 1);
            return &s_processes[i];
        }
    }
    return 0;
}

void freeProcess(CommandProcess &p)
{
    atomicStore(&p.use, int32_t(ProcessFree));
    atomicAdd(&s_processesInUse, -1);
}

void watchReport(CommandProcess &p)
{
    if (p.report < 0)
        return;
    if (!readReport(p.report, &p.words)) {
        panelCloseFd(&p.report);
        p.helper = 0;
    }
    if (!p.ended && (reportHasStatus(p.words) || p.report < 0)) {
        /* What the pipe holds now was written before the end. */
        p.ended = true;
        int n = 0;
        if (p.out >= 0 && !p.outAtEnd && ioctl(p.out, FIONREAD, &n) == 0 && n > 0)
            p.toDeliver = size_t(n);
        else
            p.toDeliver = 0;
    }
}

void leaveProcess(CommandProcess &p, uint32_t now)
{
    panelCloseFd(&p.report);
    p.helper = 0;
    if (p.out >= 0 && p.outAtEnd)
        panelCloseFd(&p.out);
    if (p.out < 0) {
        freeProcess(p);
        return;
    }
    p.leftAt = now;
    atomicStore(&p.use, int32_t(ProcessLeft));
}

bool evictOldestOutput()
{
    int oldest = -1;
    for (int i = 0; i < kProcessCount; ++i) {
        CommandProcess &p = s_processes[i];
        if (atomicLoad(&p.use) != ProcessLeft)
            continue;
        if (oldest < 0 || int32_t(p.leftAt - s_processes[oldest].leftAt) < 0)
            oldest = i;
    }
    if (oldest < 0)
        return false;
    panelCloseFd(&s_processes[oldest].out);
    freeProcess(s_processes[oldest]);
    return true;
}

void reapEndedHelpers(uint32_t tick, bool lookForMore)
{
    PlcShellHelperEnd end;
    while (lookForMore && s_endedCount < kEndedMax && nextHelperEnd(&end)) {
        s_ended[s_endedCount].pid = end.pid;
        s_ended[s_endedCount].since = tick;
        ++s_endedCount;
    }
    int kept = 0;
    for (int i = 0; i < s_endedCount; ++i) {
        if (!reapHelper(s_ended[i].pid) && !silentFor(s_ended[i].since, tick, kReapPatienceMs))
            s_ended[kept++] = s_ended[i];
    }
    s_endedCount = kept;
}

int helperEndsToWatch()
{
    return s_endedCount < kEndedMax ? helperEndsPipe() : -1;
}

int32_t commandStatus(const CommandProcess &p)
{
    if (!reportHasStatus(p.words) || reportStartFailed(p.words))
        return -1;
    const int w = p.words.words[1];
    if (WIFEXITED(w))
        return WEXITSTATUS(w);
    if (WIFSIGNALED(w))
        return 128 + WTERMSIG(w);
    return -1;
}

bool spawn(CommandProcess &p, char *command, bool errorLines)
{
    int fds[2];
    if (!makeCommandPipe(fds))
        return false;
    CommandStart how;
    how.command = command;
    how.niced = strstr(command, "nice ") == 0;
    how.nullInput = true;
    how.output = fds[1];
    how.errorOutput = errorLines ? fds[1] : -1;
    StartedCommand started;
    const bool ok = startCommand(how, &started);
    close(fds[1]);
    if (!ok) {
        close(fds[0]);
        return false;
    }
    panelSetNonBlocking(fds[0]);
    panelSetNonBlocking(started.report);
    p.helper = started.helper;
    p.report = started.report;
    p.out = fds[0];
    clearReport(&p.words);
    p.ended = false;
    p.outAtEnd = false;
    p.toDeliver = 0;
    return true;
}

void serveLeftProcesses()
{
    if (atomicLoad(&s_processesInUse) == 0)
        return;
    for (int i = 0; i < kProcessCount; ++i) {
        if (atomicLoad(&s_processes[i].use) == ProcessLeft)
            serveLeftProcess(s_processes[i]);
    }
}

void dropAllProcesses()
{
    for (int i = 0; i < kProcessCount; ++i) {
        CommandProcess &p = s_processes[i];
        if (atomicLoad(&p.use) == ProcessFree)
            continue;
        panelCloseFd(&p.out);
        panelCloseFd(&p.report);
        freeProcess(p);
    }
}

void awaitLeavingHelpers(uint32_t since, uint32_t patienceMs)
{
    while ((helpersToAwait() > 0 || s_endedCount > 0) && !silentFor(since, msTick(), patienceMs)) {
        struct pollfd ends = { helperEndsPipe(), POLLIN, 0 };
        poll(&ends, ends.fd >= 0 ? 1 : 0, 10);
        reapEndedHelpers(msTick(), true);
    }
}
