/*
 * The command worker ExecThread, which owns the background commands of
 * SYSEXECUTE2 and SYSEXECUTE3: it starts the commands that blocks ask for
 * in the slot table, hands their output to the slots one piece at a time,
 * ends the slots of commands that are over, and closes every command once
 * per stop of the configured application (the clean-up word, which the
 * ready indicator sets through the calls of plcShell_p.h).
 *
 * A background command is done when its shell has ended and the output
 * it wrote before that has been handed over. Whatever still holds its
 * output pipe then (a daemon started with `&`) is read and thrown away
 * until it closes the pipe, the output held longest given up first when
 * a new command needs its record; the daemon runs on and never sees a
 * broken pipe while it is read. A stopped command is never killed: the
 * component lets go of it (its output and report pipes are closed, and
 * its helper leaves), so it ends at its next write (the dispositions are
 * at their defaults, so SIGPIPE ends it), or when done. Nothing of a
 * command the component has let go of can keep another from starting.
 *
 * A SYSEXECUTE3 command starts without SYSEXECUTE2's one-second delay,
 * since its time limit counts from the block's request. A time limit or
 * an abort ends every process of the command's session (the command leads
 * a session of its own; what it put in a session of its own is spared):
 * the helper sends SIGTERM, then SIGKILL after the grace, and does so also
 * when the slot has let the command go or the library has been unloaded.
 * Its standard error, when asked for, shares the output pipe, so that
 * lines keep the order in which they were written.
 *
 * Nothing on the command path allocates: the slots and the worker's data
 * are static, everything else lives on the stack.
 */
#include "plcShell.h"
#include "plcShell_p.h"
#include "commandprocesses.h"
#include "commandslots.h"
#include "commandstart.h"
#include "descriptors.h"
#include "msticks.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

const size_t kPieceMax = 253;  /* fgets with a limit of 254 */

/* The clean-up of every background command, once per stop of the
   configured application. */
const int32_t kCleanUpArmed = 0;    /* the application runs */
const int32_t kCleanUpAsked = 1;
const int32_t kCleanUpDone = 2;
int32_t do_clean_execs = kCleanUpArmed;

/* One worker at a time. */
int32_t s_workerActive;

/* How long the unload waits for helpers that leave as it lets go of
   their commands: those still ending a session take the grace. */
const uint32_t kUnloadWaitMs = PLCSHELL_TERM_GRACE_MS + 1000;

enum Phase {
    Idle,       /* nothing to do for the slot */
    Waiting,    /* start requested, waiting out the start delay */
    Running     /* command started */
};

/* Worker-local data of one slot. It outlives a worker that ends on hook
   12, so that the next hook 4's worker carries on with the commands. */
struct WorkerSlot {
    Phase phase;
    struct timespec due;        /* start time while Waiting */
    CommandProcess *process;    /* its record while Running */
    size_t rawLen;
    char raw[512];              /* bytes read from the pipe, not yet split */
    char readAhead[255];        /* the next piece, waiting for the pending line */
    bool withStatus;            /* a SYSEXECUTE3 command */
    bool ending;                /* its helper has been told to end the command */
    bool timedOut;              /* by its time limit */
};

WorkerSlot s_workerSlots[kSlotCount];
bool s_workerSlotsReady;        /* records set to none */

void now(struct timespec *t)
{
    clock_gettime(CLOCK_MONOTONIC, t);
}

bool notBefore(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec);
}

/* Ends a running SYSEXECUTE3 command that its block aborts or whose time
   limit has passed, once its pid is known. */
void limitCommand(CommandSlot &slot, WorkerSlot &work, CommandProcess &p, uint32_t tick)
{
    if (work.ending || p.ended || !reportHasPid(p.words) || reportStartFailed(p.words))
        return;
    const bool late = pastTimeLimit(slot, tick);
    if (!late && !abortRequested(slot))
        return;
    work.ending = true;
    work.timedOut = late;
    endCommandSession(p.helper);
}

/* The slot lets go of its command: what is left of it becomes the
   worker's alone. `stop`: its output is closed even while it runs. */
void releaseCommand(WorkerSlot &work, bool stop, uint32_t tick)
{
    if (work.process) {
        CommandProcess &p = *work.process;
        if (stop)
            panelCloseFd(&p.out);
        leaveProcess(p, tick);
    }
    work.process = 0;
    work.rawLen = 0;
    work.readAhead[0] = 0;
    work.phase = Idle;
}

/* Leaves the NUL bytes out of the n bytes at `text`, which the IEC line
   could not carry (a NUL would end it there, or empty it); returns how
   many bytes are left. */
size_t withoutNuls(char *text, size_t n)
{
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i])
            text[kept++] = text[i];
    }
    return kept;
}

/* Moves the next piece of output into the read-ahead buffer: a line with
   its newline, or 253 characters of a longer one, or what is left at the
   end of the output. Reads the pipe without waiting; once the command has
   ended, no further than what it wrote before. */
void nextPiece(WorkerSlot &work, CommandProcess &p)
{
    for (;;) {
        size_t limit = work.rawLen < kPieceMax ? work.rawLen : kPieceMax;
        const char *nl = static_cast<const char *>(memchr(work.raw, '\n', limit));
        const bool noMore = p.outAtEnd || (p.ended && p.toDeliver == 0);
        size_t n = 0;
        if (nl)
            n = size_t(nl - work.raw) + 1;
        else if (work.rawLen >= kPieceMax || noMore)
            n = limit;
        if (n) {
            memcpy(work.readAhead, work.raw, n);
            work.readAhead[n] = 0;
            work.rawLen -= n;
            memmove(work.raw, work.raw + n, work.rawLen);
            return;
        }
        if (noMore)
            return;
        size_t room = sizeof work.raw - work.rawLen;
        if (p.ended && room > p.toDeliver)
            room = p.toDeliver;
        ssize_t r = panelRead(p.out, work.raw + work.rawLen, room);
        if (r > 0) {
            work.rawLen += withoutNuls(work.raw + work.rawLen, size_t(r));
            if (p.ended)
                p.toDeliver -= size_t(r);
        } else if (r == 0) {
            p.outAtEnd = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            p.outAtEnd = true;
        }
    }
}

/* Hands the read-ahead piece to the IEC side when the pending line is free. */
void handOver(CommandSlot &slot, WorkerSlot &work)
{
    if (!work.readAhead[0] || atomicLoad(&slot.pending[0]))
        return;
    memcpy(slot.pending + 1, work.readAhead + 1, strlen(work.readAhead));
    atomicStore(&slot.pending[0], work.readAhead[0]);
    work.readAhead[0] = 0;
}

/* Copies the slot's command into `to` (kTextSize bytes). Returns false
   when its block has already taken the command back. */
bool copyCommand(CommandSlot &slot, char *to)
{
    if (stopRequested(slot))
        return false;
    copyText(to, slot.command, kTextSize);
    return true;
}

/* Idle: a start request makes the slot wait out its start delay. */
void serveIdleSlot(CommandSlot &slot, WorkerSlot &work, const struct timespec &t, uint32_t tick)
{
    if (atomicLoad(&slot.state) != kSlotStart) {
        freeIfOwnerGone(slot, tick);
        return;
    }
    work.phase = Waiting;
    work.withStatus = atomicLoad(&slot.withStatus) != 0;
    work.ending = false;
    work.timedOut = false;
    work.due = t;
    /* SYSEXECUTE2 starts a second late, as it always has; SYSEXECUTE3
       at once, as its time limit runs from the block's request. */
    if (!work.withStatus)
        work.due.tv_sec += 1;
}

/* Waiting: once the delay is over, the command starts, unless its block
   has taken it back, aborted it or run out of time meanwhile. */
void serveWaitingSlot(CommandSlot &slot, WorkerSlot &work, const struct timespec &t, uint32_t tick)
{
    if (!notBefore(t, work.due))
        return;
    char command[kTextSize];
    const bool late = work.withStatus && pastTimeLimit(slot, tick);
    if (!copyCommand(slot, command) || late || (work.withStatus && abortRequested(slot))) {
        /* Taken back, aborted or out of time before the start: an
           ended command without output. The pending line is empty
           since the start request. */
        releaseCommand(work, true, tick);
        endSlot(slot, -1, late);
        return;
    }
    work.process = takeProcess();
    if (!work.process && evictOldestOutput())
        work.process = takeProcess();
    if (!work.process)
        return;     /* every record in use: the start waits */
    if (!spawn(*work.process, command, atomicLoad(&slot.errorLines) != 0)) {
        freeProcess(*work.process);
        work.process = 0;
        releaseCommand(work, true, tick);
        endSlot(slot, -1, false);
        return;
    }
    atomicStore(&slot.state, int32_t(work.process->out));
    work.rawLen = 0;
    work.readAhead[0] = 0;
    work.phase = Running;
}

/* Running: the command's output goes to its block piece by piece; the
   slot ends with the command, or with its block's stop request. */
void serveRunningSlot(CommandSlot &slot, WorkerSlot &work, uint32_t tick)
{
    CommandProcess &p = *work.process;
    const bool stop = stopRequested(slot);
    if (!stop) {
        watchReport(p);
        if (work.withStatus)
            limitCommand(slot, work, p, tick);
        if (!work.readAhead[0])
            nextPiece(work, p);
        handOver(slot, work);
        const bool undelivered = work.rawLen || work.readAhead[0] || (p.toDeliver && !p.outAtEnd);
        /* An ended command's lines are waited for, unless it was
           ended by its time limit or an abort: then DONE is due. */
        if (!p.ended || (undelivered && !work.ending && !ownerGone(slot, tick)))
            return;
    }
    /* Stopped, or its shell has ended and its output from before is
       handed over (or its owner has gone, or it was ended on purpose:
       then the rest of its output is read and dropped like whatever
       a daemon writes, and only the pending line is still delivered):
       whatever else holds the pipe is no longer its. A stopped
       command's status is not waited for. */
    const int32_t status = stop ? -1 : commandStatus(p);
    releaseCommand(work, stop, tick);
    endSlot(slot, status, work.timedOut && !stop);
}

/* One pass over a slot. A slot may go through all three phases in one
   pass: a SYSEXECUTE3 command starts, and is read, in the pass that sees
   its start request. */
void serveSlot(int i, const struct timespec &t, uint32_t tick)
{
    CommandSlot &slot = all_blocks[i];
    WorkerSlot &work = s_workerSlots[i];
    if (work.phase == Idle)
        serveIdleSlot(slot, work, t, tick);
    if (work.phase == Waiting)
        serveWaitingSlot(slot, work, t, tick);
    if (work.phase == Running)
        serveRunningSlot(slot, work, tick);
}

/* Closes every background command; pending lines stay for their owners. */
void closeAllCommands(uint32_t tick)
{
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        releaseCommand(s_workerSlots[i], true, tick);
        int32_t volatile *state = &all_blocks[i].state;
        for (;;) {
            int32_t s = atomicLoad(state);
            /* A reserved slot is being set up by its starter, who gives
               it back when it finds it ended; freeing it here could hand
               it to a second starter in the middle of the first one's
               set-up. */
            int32_t to = s == kSlotReserved ? kSlotEnded : kSlotFree;
            if (s == kSlotFree || atomicSwap(state, s, to))
                break;
        }
    }
}


void watchFd(struct pollfd *fds, nfds_t &n, int fd)
{
    if (fd < 0)
        return;
    fds[n].fd = fd;
    fds[n].events = POLLIN;
    fds[n].revents = 0;
    ++n;
}

/* The end pipe had announcements at the last pause, or was not watched. */
bool s_endsToRead = true;

/* Waits up to 10 ms, less when a pipe that the worker wants to read from
   has something to say. */
void pause10ms()
{
    struct pollfd fds[2 * kSlotCount + 1];
    nfds_t n = 0;
    const int ends = helperEndsToWatch();
    const bool watchEnds = ends >= 0;
    if (watchEnds)
        watchFd(fds, n, ends);
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        const WorkerSlot &work = s_workerSlots[i];
        if (work.phase != Running)
            continue;
        const CommandProcess &p = *work.process;
        if (!p.ended)
            watchFd(fds, n, p.report);
        if (!p.outAtEnd && !work.readAhead[0] && !memchr(work.raw, '\n', work.rawLen)
            && work.rawLen < kPieceMax && !(p.ended && p.toDeliver == 0))
            watchFd(fds, n, p.out);
    }
    /* A daemon's output is read once a pass, not when it arrives: one that
       writes without pause is held back by its pipe instead of keeping
       the worker busy. */
    poll(fds, n, 10);
    s_endsToRead = !watchEnds || fds[0].revents != 0;
}

} // namespace

extern "C" void *ExecThread(void *)
{
    /* Ends when the run flag is cleared; but a hook 4 that comes while it
       is on its way out sees it still active and starts no other, so it
       looks at the flag once more after it has stepped down. */
    while (threadsMayRun() && atomicSwap(&s_workerActive, int32_t(0), int32_t(1))) {
        if (!s_workerSlotsReady) {
            for (int i = 0; i < kSlotCount; ++i) {
                s_workerSlots[i].process = 0;
                releaseCommand(s_workerSlots[i], true, 0);
            }
            s_workerSlotsReady = true;
        }
        for (;;) {
            struct timespec t;
            now(&t);
            const uint32_t tick = msTickOf(t);
            for (int i = kFirstSlot; i < kSlotCount; ++i)
                serveSlot(i, t, tick);
            if (atomicSwap(&do_clean_execs, kCleanUpAsked, kCleanUpDone))
                closeAllCommands(tick);
            serveLeftProcesses();
            reapEndedHelpers(tick, s_endsToRead);
            pause10ms();
            if (!threadsMayRun())
                break;
        }
        atomicStore(&s_workerActive, int32_t(0));
    }
    return 0;
}


/* ------------------------------------------------------------------ */
/* What the frame and the ready indicator ask of the commands          */
/* ------------------------------------------------------------------ */

bool commandWorkerActive()
{
    return atomicLoad(&s_workerActive) != 0;
}

void allowCommandCleanUp()
{
    atomicStore(&do_clean_execs, kCleanUpArmed);
}

void requestCommandCleanUp()
{
    /* Done stays done until the application runs again. */
    atomicSwap(&do_clean_execs, kCleanUpArmed, kCleanUpAsked);
}

void dropBackgroundCommands()
{
    /* Commands still running lose their output with the library; they end
       at their next write or when they are done, as stopped ones do, and
       their helpers leave. A command whose time limit would pass while
       nobody is there to keep it is ended now; an end that a helper has
       begun goes on without the library. Helpers are the runtime's
       children, and nobody would reap them once the library is gone: the
       unload reaps those that leave. A helper that stays for what its
       command left (the runtime is PID 1 or a subreaper) is left to the
       runtime. */
    const uint32_t tick = msTick();
    if (s_workerSlotsReady) {
        for (int i = kFirstSlot; i < kSlotCount; ++i) {
            WorkerSlot &work = s_workerSlots[i];
            if (work.phase == Running && work.withStatus && !work.ending
                && atomicLoad(&all_blocks[i].timeLimit) > 0 && !work.process->ended)
                endCommandSession(work.process->helper);
            releaseCommand(work, true, tick);
        }
    }
    dropAllProcesses();
    awaitLeavingHelpers(tick, kUnloadWaitMs);
    closeCommandStarts();
}
