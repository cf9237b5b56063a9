/*
 * Command execution: the IEC externals that run shell commands, and the
 * worker thread ExecThread that owns the background commands. The IEC
 * side and the worker meet only in the slot table and in the table of
 * command processes; the ready indicator reaches the clean-up word only
 * through the calls of plcShell_p.h.
 *
 * Every command, from sysexecute and from the background, starts through
 * commandstart.h: in a session of its own (a `kill 0` in it cannot reach
 * the runtime), with default signal dispositions and an empty signal mask
 * whatever the runtime set, below the helper program plcshellrun, which
 * waits for it and reports its end and wait status through a pipe. The
 * runtime's threads reap only those helpers, each by its pid, once the
 * helper has announced its end.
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
 * Instances are known by their address. An online change may move an
 * instance while its command runs: a block at another address that
 * presents a slot's handle takes the slot over once the slot's owner has
 * not executed for a grace time (graceMs: a second, or three of the
 * owner's execution intervals); until then it sees no line. A copy of an
 * instance whose original goes on executing sees done and handle 0 at its
 * first execution after the original has executed again. An ended
 * command whose owner has not executed for ten seconds, or three of its
 * execution intervals (goneMs), and that no moved instance claims gives
 * its slot back, its last lines with it. A block's interval goes with it
 * from one command to its next, so that a slow task's next command is
 * waited for as long as its last.
 *
 * SYSEXECUTE3 runs its commands from the same slots, with the same
 * worker, and keeps the command's status in the slot until its block has
 * seen the end. It starts without SYSEXECUTE2's one-second delay, since
 * its time limit counts from the block's request. A time limit or an
 * abort ends every process of the command's session (the command leads a
 * session of its own; what it put in a session of its own is spared):
 * the helper sends SIGTERM, then SIGKILL after the grace, and does so also
 * when the slot has let the command go or the library has been unloaded. Its standard error, when asked for, shares the output
 * pipe, so that lines keep the order in which they were written.
 *
 * The library may be unloaded while PLC tasks are inside the externals:
 * the unload waits for them (a sysexecute that waits for its command lets
 * it go), and a task cancelled inside sysexecute lets go of its command
 * in a cancellation clean-up.
 *
 * Nothing on the command path allocates: the slots and the worker's data
 * are static, everything else lives on the stack.
 */
#include "plcShell.h"
#include "plcShell_p.h"
#include "commandstart.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* ------------------------------------------------------------------ */
/* Slot table                                                          */
/* ------------------------------------------------------------------ */

namespace {

/* Slot states besides an open pipe's handle. */
const int32_t kSlotFree = 0;
const int32_t kSlotStart = -1;
const int32_t kSlotReserved = -2;
/* The command has ended; the slot stays its owner's until the owner's
   block has seen the end (or the owner is gone for the grace time), so
   that it cannot be handed to another instance while its owner still
   holds the handle. */
const int32_t kSlotEnded = -3;

const int kFirstSlot = 1;
const int kSlotCount = 10;
const size_t kTextSize = 256;
const size_t kPieceMax = 253;  /* fgets with a limit of 254 */

/* A block is known by the address of its instance: a copy of an
   instance (IEC assignment copies the handle too) has another one, and so
   has an instance that an online change moved. */
typedef uintptr_t BlockId;

struct CommandSlot {
    char command[kTextSize];    /* the command as its block gave it */
    char pending[kTextSize];    /* pending[0] == 0: empty */
    int32_t state;
    BlockId owner;              /* the block that started the command */
    BlockId stopFor;            /* == owner: its block asks for a stop */
    /* Telling a moved instance from a copy, and a vanished owner. */
    uint32_t ownerSeen;         /* ms tick of the owner's last execution */
    uint32_t ownerPeriod;       /* ms between its last two executions */
    BlockId claimant;           /* another block presenting the handle, undecided */
    uint32_t claimSeen;         /* ms tick of the claimant's last execution */
    BlockId copy;               /* a claimant shown to be a copy: the owner executed after it */
    BlockId formerOwner;        /* the owner before the slot was last taken */
    /* A SYSEXECUTE3 command: set by its block before the start. */
    int32_t withStatus;         /* nonzero: the command's status is kept */
    int32_t errorLines;         /* nonzero: standard error goes to the pipe too */
    int32_t timeLimit;          /* ms; 0: none */
    uint32_t since;             /* ms tick from which the time limit counts */
    BlockId abortFor;           /* == owner: its block asks for the command's end */
    /* Written by the worker before the state becomes kSlotEnded. */
    int32_t status;             /* as SYSEXECUTE3 reports it */
    int32_t timedOut;
};

CommandSlot all_blocks[kSlotCount];

/* The clean-up of every background command, once per stop of the
   configured application. */
const int32_t kCleanUpArmed = 0;    /* the application runs */
const int32_t kCleanUpAsked = 1;
const int32_t kCleanUpDone = 2;
int32_t do_clean_execs = kCleanUpArmed;

/* One worker at a time. */
int32_t s_workerActive;

uint32_t msTickOf(const struct timespec &t)
{
    return uint32_t(t.tv_sec) * 1000u + uint32_t(t.tv_nsec / 1000000);
}

uint32_t msTick()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return msTickOf(t);
}

/* How long an owner may go without executing its block before another
   block that presents the slot's handle takes the slot over as the owner
   moved by an online change: one second, or three of the owner's own
   execution intervals when it is executed less often than every third of
   a second. */
uint32_t graceMs(const CommandSlot &slot)
{
    uint32_t period = atomicLoad(&slot.ownerPeriod);
    return period > 333u ? 3u * period : 1000u;
}

/* How long an owner may go without executing its block, with no other
   block presenting the handle, before it counts as deleted by an online
   change: ten seconds, or three of its execution intervals if longer. A
   program that leaves an instance unexecuted for a while (and collects
   its lines later) is not taken for gone so soon. */
uint32_t goneMs(const CommandSlot &slot)
{
    uint32_t period = atomicLoad(&slot.ownerPeriod);
    return period > 3333u ? 3u * period : 10000u;
}

/* Ticks come from several threads: one taken a little before another may
   be the later one, so the difference is taken as signed. */
bool silentFor(uint32_t seen, uint32_t now, uint32_t grace)
{
    return int32_t(now - seen) >= int32_t(grace);
}

} // namespace

/* ------------------------------------------------------------------ */
/* Processes of commands, looked after by the worker                  */
/* ------------------------------------------------------------------ */

namespace {

/* A started command from the runtime's side: its helper, the report pipe
   and the output pipe. A record belongs to a slot while the slot's
   command runs. When the slot lets go of the command, the report pipe is
   closed (the helper leaves, or stays as a subreaper, or sees a pending
   end of the session through, and announces its end in any case); what a
   daemon still writes into the output is read and dropped by the record
   on its own, until the daemon closes it or a new command needs the
   record. */
enum ProcessUse {
    ProcessFree = 0,
    ProcessTaken = 1,       /* a slot's, or being filled */
    ProcessLeft = 2         /* a daemon's output, the worker's alone */
};

/* Nine running commands and the outputs of daemons that their commands
   left behind. When all are in use, the output held longest goes. */
const int kProcessCount = 32;
const size_t kDrainPerPass = 4096;

struct CommandProcess {
    int32_t use;
    pid_t helper;               /* to be asked to end the command; 0 once its report has closed */
    int report;                 /* -1 once closed */
    int out;                    /* -1 once closed */
    CommandReport words;
    bool ended;                 /* the command's shell has ended */
    bool outAtEnd;              /* end of file on the output */
    size_t toDeliver;           /* once ended: bytes left in the pipe from before the end */
    uint32_t leftAt;            /* ms tick when it became the worker's alone */
};

CommandProcess s_processes[kProcessCount];
int32_t s_processesInUse;      /* so that an idle pass need not look at each */

int takeProcess()
{
    for (int i = 0; i < kProcessCount; ++i) {
        if (atomicSwap(&s_processes[i].use, int32_t(ProcessFree), int32_t(ProcessTaken))) {
            atomicAdd(&s_processesInUse, 1);
            return i;
        }
    }
    return -1;
}

void freeProcess(CommandProcess &p)
{
    atomicStore(&p.use, int32_t(ProcessFree));
    atomicAdd(&s_processesInUse, -1);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void setNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void watchReport(CommandProcess &p)
{
    if (p.report < 0)
        return;
    if (!readReport(p.report, &p.words)) {
        closeFd(p.report);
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

/* A daemon's output: read and dropped, freed when it closes. */
void serveLeftProcess(CommandProcess &p)
{
    if (p.out >= 0) {
        char sink[kDrainPerPass];
        ssize_t n = read(p.out, sink, sizeof sink);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closeFd(p.out);
    }
    if (p.out < 0)
        freeProcess(p);
}

/* The slot lets go of the command: its helper leaves (or stays for its
   own duties) and reports no more; a daemon's output stays to be read. */
void leaveProcess(CommandProcess &p, uint32_t now)
{
    closeFd(p.report);
    p.helper = 0;
    if (p.out >= 0 && p.outAtEnd)
        closeFd(p.out);
    if (p.out < 0) {
        freeProcess(p);
        return;
    }
    p.leftAt = now;
    atomicStore(&p.use, int32_t(ProcessLeft));
}

/* With every record taken, the output of the daemon left longest goes:
   a new command must be able to start. */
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
    closeFd(s_processes[oldest].out);
    freeProcess(s_processes[oldest]);
    return true;
}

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

/* Reaps the helpers announced so far; `lookForMore`: reads the end pipe
   for further announcements first (an idle pass leaves it alone when its
   pause found nothing there). */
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

} // namespace

/* ------------------------------------------------------------------ */
/* Command execution: IEC side                                         */
/* ------------------------------------------------------------------ */

/* Copies at most size - 1 bytes of a text that may lack its terminator,
   and terminates the copy. */
static void copyText(char *to, const char *from, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && from[n])
        ++n;
    memcpy(to, from, n);
    to[n] = 0;
}

/* PLC tasks inside the externals, which the unload waits for: its code
   must not go while a task still runs it. */
static int32_t s_callsInside;
static int32_t s_callsRefused;      /* the library is going away */
/* How long the unload waits for them: a waiting sysexecute looks every
   kCallPollMs whether to give up. */
static const uint32_t kCallsLeaveMs = 2000;
static const int kCallPollMs = 100;

static bool enterCall()
{
    atomicAdd(&s_callsInside, 1);
    if (!atomicLoad(&s_callsRefused))
        return true;
    atomicAdd(&s_callsInside, -1);
    return false;
}

static void leaveCall()
{
    atomicAdd(&s_callsInside, -1);
}

/* An execution of a block body, counted while it runs. */
class CallInside {
public:
    CallInside() : admitted_(enterCall()) {}
    ~CallInside()
    {
        if (admitted_)
            leaveCall();
    }
    bool admitted() const { return admitted_; }

private:
    CallInside(const CallInside &);
    CallInside &operator=(const CallInside &);
    bool admitted_;
};

/* The ms tick of a wait or deadline; never 0, which means none. */
static uint32_t waitTick(uint32_t tick)
{
    return tick ? tick : 1u;
}

/* How long an ending helper may take to close its report once its
   command's status is in. */
static const uint32_t kHelperLeavesMs = 1000;

/* Reads the report until the status is in (or, with `toTheEnd`, until the
   helper has closed the pipe), the pipe has closed, `until` has passed (a
   tick; 0: no limit), or the library is going away. */
static void awaitReport(int fd, CommandReport *report, bool toTheEnd, uint32_t until)
{
    while (!atomicLoad(&s_callsRefused)) {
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

static void endSysexecuteCall(void *arg)
{
    SysexecuteCall *call = static_cast<SysexecuteCall *>(arg);
    if (call->report >= 0)
        close(call->report);
    call->report = -1;
    leaveCall();
}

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
        setNonBlocking(started.report);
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

extern "C" int32_t alloc_bl(void)
{
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        if (atomicSwap(&all_blocks[i].state, kSlotFree, kSlotReserved))
            return i;
    }
    return 0;
}

/* The fields that SYSEXECUTE2 and SYSEXECUTE3 instances share. */
struct BlockView {
    const char *command;        /* 256 bytes, maybe unterminated */
    char *line;                 /* 256 bytes */
    uint8_t *done;
    int32_t *slot;
};

/* The block at `self` presents the handle of a slot that `owner` holds.
   True when it has taken the slot over as the owner moved; otherwise the
   block's state says what it learnt (done, or nothing yet). */
static bool takeOverMovedSlot(const BlockView &block, CommandSlot &slot, BlockId self,
                              BlockId owner, uint32_t now)
{
    if (atomicLoad(&slot.formerOwner) == self || atomicLoad(&slot.copy) == self) {
        /* The slot went to another block after this one's command was
           over, or this block is a copy of an owner that executes. */
        *block.done = 1;
        *block.slot = 0;
        return false;
    }
    if (silentFor(atomicLoad(&slot.ownerSeen), now, graceMs(slot))
        && atomicSwap(&slot.owner, owner, self)) {
        atomicStore(&slot.ownerSeen, now);
        atomicStore(&slot.ownerPeriod, uint32_t(0));
        atomicStore(&slot.claimant, BlockId(0));
        return true;
    }
    atomicStore(&slot.claimSeen, now);
    atomicStore(&slot.claimant, self);
    return false;
}

static void noteOwnerExecuted(CommandSlot &slot, uint32_t now)
{
    const uint32_t seen = atomicLoad(&slot.ownerSeen);
    atomicStore(&slot.ownerPeriod, int32_t(now - seen) > 0 ? now - seen : 0u);
    atomicStore(&slot.ownerSeen, now);
    /* The owner lives on: whoever else presented its handle is a copy. */
    BlockId claimant = atomicLoad(&slot.claimant);
    if (claimant) {
        atomicStore(&slot.copy, claimant);
        atomicSwap(&slot.claimant, claimant, BlockId(0));
    }
}

/* The interval between the last two executions of the block at `self`
   that a slot has seen, from the slot it held last (a slot keeps its last
   owner until another block takes it); 0 when none knows the block. A
   block's next command is waited for by the same rules as its last. */
static uint32_t lastExecutionInterval(BlockId self)
{
    uint32_t period = 0;
    uint32_t latest = 0;
    bool found = false;
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        CommandSlot &slot = all_blocks[i];
        if (atomicLoad(&slot.owner) != self)
            continue;
        const uint32_t seen = atomicLoad(&slot.ownerSeen);
        if (!found || int32_t(seen - latest) > 0) {
            found = true;
            latest = seen;
            period = atomicLoad(&slot.ownerPeriod);
        }
    }
    return period;
}

/* What SYSEXECUTE3 asks of a command beyond SYSEXECUTE2. */
struct StatusRequest {
    bool errorLines;
    int32_t timeLimit;          /* ms; 0: none */
    uint32_t since;             /* ms tick from which the limit counts */
};

/* Reserves a slot for the block's command and marks it for starting.
   0 when no slot is free now. */
static int32_t startBlock(const BlockView &block, BlockId self, const StatusRequest *request)
{
    int32_t handle = alloc_bl();
    if (handle == 0)
        return 0;
    const uint32_t period = lastExecutionInterval(self);
    CommandSlot &slot = all_blocks[handle];
    /* A stop request that the slot's previous owner makes late names
       that owner, so it cannot stop this command. */
    atomicStore(&slot.stopFor, BlockId(0));
    atomicStore(&slot.abortFor, BlockId(0));
    atomicStore(&slot.formerOwner, atomicLoad(&slot.owner));
    atomicStore(&slot.claimant, BlockId(0));
    atomicStore(&slot.copy, BlockId(0));
    atomicStore(&slot.ownerSeen, msTick());
    atomicStore(&slot.ownerPeriod, period);
    atomicStore(&slot.owner, self);
    atomicStore(&slot.withStatus, int32_t(request != 0));
    atomicStore(&slot.errorLines, int32_t(request && request->errorLines));
    atomicStore(&slot.timeLimit, request ? request->timeLimit : 0);
    atomicStore(&slot.since, request ? request->since : 0u);
    atomicStore(&slot.status, int32_t(-1));
    atomicStore(&slot.timedOut, int32_t(0));
    copyText(slot.command, block.command, kTextSize);
    atomicStore(&slot.pending[0], char(0));
    /* The worker touches nothing of a reserved slot, but a clean-up
       may have cancelled the reservation: then give the slot back and
       try again at the next call. */
    if (!atomicSwap(&slot.state, kSlotReserved, kSlotStart)) {
        atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return 0;
    }
    *block.done = 0;
    *block.slot = handle;
    return handle;
}

/* What an execution of a running block found. */
enum BlockOutcome {
    BlockRuns,                  /* a line or nothing yet */
    BlockEnded,                 /* done; the slot's status is the command's */
    BlockLetGo                  /* done without a status of its own: a copy, a
                                   slot taken by another block, a command
                                   closed by a stop or a clean-up */
};

/* One execution of a block that holds a slot (or presents a handle). */
static BlockOutcome serveBlock(const BlockView &block, BlockId self, bool withStatus, bool abort,
                               int32_t *status, bool *timedOut)
{
    block.line[0] = 0;
    int32_t handle = *block.slot;
    if (handle < kFirstSlot || handle >= kSlotCount)
        return BlockRuns;

    CommandSlot &slot = all_blocks[handle];
    if ((atomicLoad(&slot.withStatus) != 0) != withStatus) {
        /* A command of the other block type: never this block's, not even
           as a moved instance (an online change keeps an instance's type). */
        *block.done = 1;
        *block.slot = 0;
        return BlockLetGo;
    }
    const uint32_t now = msTick();
    BlockId owner = atomicLoad(&slot.owner);
    if (owner != self) {
        if (!takeOverMovedSlot(block, slot, self, owner, now))
            return *block.slot == 0 ? BlockLetGo : BlockRuns;
    } else {
        noteOwnerExecuted(slot, now);
    }
    if (block.command[0] == 0)
        atomicStore(&slot.stopFor, self);
    else if (abort)
        atomicStore(&slot.abortFor, self);

    int32_t state = atomicLoad(&slot.state);
    char first = atomicLoad(&slot.pending[0]);
    if ((state == kSlotFree || state == kSlotEnded) && first == 0) {
        *block.done = 1;
        *block.slot = 0;
        if (state != kSlotEnded)
            return BlockLetGo;
        /* The worker wrote them before it marked the slot ended, and the
           slot stays this block's until it is given back here. */
        *status = atomicLoad(&slot.status);
        *timedOut = atomicLoad(&slot.timedOut) != 0;
        atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return BlockEnded;
    }
    if (first) {
        /* The worker fills the rest of the line before its first byte and
           leaves the line alone until the first byte is 0 again. */
        copyText(block.line + 1, slot.pending + 1, kTextSize - 1);
        block.line[0] = first;
        /* Taken over since the owner test: the line is not ours. */
        if (atomicLoad(&slot.owner) != self) {
            block.line[0] = 0;
            return BlockRuns;
        }
        atomicStore(&slot.pending[0], char(0));
    }
    return BlockRuns;
}

extern "C" void sysexecute2__main(SysExecute2Params *params)
{
    CallInside inside;
    if (!inside.admitted())
        return;
    PlcCommandBlock *instance = params->instance;
    const BlockView block = { instance->command, instance->output, &instance->done, &instance->slot };
    const BlockId self = reinterpret_cast<BlockId>(instance);
    if (instance->slot == 0 && instance->command[0]) {
        startBlock(block, self, 0);
        return;
    }
    int32_t status;
    bool timedOut;
    serveBlock(block, self, false, false, &status, &timedOut);
}

extern "C" void sysexecute3__main(SysExecute3Params *params)
{
    CallInside inside;
    if (!inside.admitted())
        return;
    PlcStatusCommandBlock *instance = params->instance;
    const BlockView block = { instance->command, instance->line, &instance->done, &instance->slot };
    const BlockId self = reinterpret_cast<BlockId>(instance);
    if (instance->slot == 0) {
        instance->line[0] = 0;
        const bool wanted = instance->command[0] != 0 && !instance->abort;
        const uint32_t waitingSince = instance->waitingSince;
        if (!wanted) {
            if (waitingSince) {
                /* Given up while waiting for a slot. */
                instance->waitingSince = 0;
                instance->done = 1;
                instance->status = -1;
                instance->timedOut = 0;
            }
            return;
        }
        const uint32_t now = msTick();
        const uint32_t since = waitingSince ? waitingSince : waitTick(now);
        const int32_t limit = instance->timeout > 0 ? instance->timeout : 0;
        StatusRequest request = { instance->errorLines != 0, limit, since };
        if (startBlock(block, self, &request)) {
            instance->waitingSince = 0;
            instance->status = 0;
            instance->timedOut = 0;
            return;
        }
        if (limit && silentFor(since, now, uint32_t(limit))) {
            /* No slot for longer than the time limit. */
            instance->waitingSince = 0;
            instance->done = 1;
            instance->status = -1;
            instance->timedOut = 1;
            return;
        }
        instance->waitingSince = since;
        instance->done = 0;
        return;
    }
    int32_t status = -1;
    bool timedOut = false;
    switch (serveBlock(block, self, true, instance->abort != 0, &status, &timedOut)) {
    case BlockEnded:
        instance->status = status;
        instance->timedOut = timedOut;
        break;
    case BlockLetGo:
        instance->status = -1;
        instance->timedOut = 0;
        break;
    case BlockRuns:
        break;
    }
}

/* ------------------------------------------------------------------ */
/* Command execution: the worker                                       */
/* ------------------------------------------------------------------ */

namespace {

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
    int process;                /* its record in s_processes while Running */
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

/* A slot's block has asked for its command to be stopped. */
bool stopRequested(CommandSlot &slot)
{
    BlockId who = atomicLoad(&slot.stopFor);
    return who != 0 && who == atomicLoad(&slot.owner);
}

/* A slot's SYSEXECUTE3 block has asked for its command's end. */
bool abortRequested(CommandSlot &slot)
{
    BlockId who = atomicLoad(&slot.abortFor);
    return who != 0 && who == atomicLoad(&slot.owner);
}

/* The time limit of a slot's SYSEXECUTE3 command has passed. */
bool pastTimeLimit(CommandSlot &slot, uint32_t tick)
{
    const int32_t limit = atomicLoad(&slot.timeLimit);
    return limit > 0 && silentFor(atomicLoad(&slot.since), tick, uint32_t(limit));
}

/* STATUS of SYSEXECUTE3 from the helper's report: the exit code, or
   128 + the signal that ended the shell, as shells report it; -1 when no
   shell ran. */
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

/* The slot's command is over: its status first, for the block that sees
   the slot ended. */
void endSlot(CommandSlot &slot, int32_t status, bool timedOut)
{
    atomicStore(&slot.status, status);
    atomicStore(&slot.timedOut, int32_t(timedOut));
    atomicStore(&slot.state, kSlotEnded);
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
    if (work.process >= 0) {
        CommandProcess &p = s_processes[work.process];
        if (stop)
            closeFd(p.out);
        leaveProcess(p, tick);
    }
    work.process = -1;
    work.rawLen = 0;
    work.readAhead[0] = 0;
    work.phase = Idle;
}

/* Runs `command` through the shell with its standard output on a pipe
   and /dev/null as its standard input, at the lowest priority unless the
   command sets its own ("nice " in it). The text goes to the shell as one
   argument, so any shell syntax works. False when no pipe or process
   could be made. */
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
    setNonBlocking(fds[0]);
    setNonBlocking(started.report);
    p.helper = started.helper;
    p.report = started.report;
    p.out = fds[0];
    clearReport(&p.words);
    p.ended = false;
    p.outAtEnd = false;
    p.toDeliver = 0;
    return true;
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
        ssize_t r = read(p.out, work.raw + work.rawLen, room);
        if (r > 0) {
            work.rawLen += withoutNuls(work.raw + work.rawLen, size_t(r));
            if (p.ended)
                p.toDeliver -= size_t(r);
        } else if (r == 0) {
            p.outAtEnd = true;
        } else if (errno == EINTR) {
            continue;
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

/* The slot's owner has not executed for goneMs, and no block that presents
   its handle (a moved instance) is about to take it over. */
bool ownerGone(CommandSlot &slot, uint32_t tick)
{
    if (!silentFor(atomicLoad(&slot.ownerSeen), tick, goneMs(slot)))
        return false;
    return !atomicLoad(&slot.claimant) || silentFor(atomicLoad(&slot.claimSeen), tick, graceMs(slot));
}

/* An ended command whose owner has gone gives its slot back, with the
   lines nobody will collect. */
void freeIfOwnerGone(CommandSlot &slot, uint32_t tick)
{
    if (atomicLoad(&slot.state) != kSlotEnded || !ownerGone(slot, tick))
        return;
    atomicStore(&slot.pending[0], char(0));
    atomicSwap(&slot.state, kSlotEnded, kSlotFree);
}

void serveSlot(int i, const struct timespec &t, uint32_t tick)
{
    CommandSlot &slot = all_blocks[i];
    WorkerSlot &work = s_workerSlots[i];

    if (work.phase == Idle) {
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
    if (work.phase == Waiting) {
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
        if (work.process < 0 && evictOldestOutput())
            work.process = takeProcess();
        if (work.process < 0)
            return;     /* every record in use: the start waits */
        if (!spawn(s_processes[work.process], command, atomicLoad(&slot.errorLines) != 0)) {
            freeProcess(s_processes[work.process]);
            work.process = -1;
            releaseCommand(work, true, tick);
            endSlot(slot, -1, false);
            return;
        }
        atomicStore(&slot.state, int32_t(s_processes[work.process].out));
        work.rawLen = 0;
        work.readAhead[0] = 0;
        work.phase = Running;
    }
    if (work.phase == Running) {
        CommandProcess &p = s_processes[work.process];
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

void serveLeftProcesses()
{
    if (atomicLoad(&s_processesInUse) == 0)
        return;
    for (int i = 0; i < kProcessCount; ++i) {
        if (atomicLoad(&s_processes[i].use) == ProcessLeft)
            serveLeftProcess(s_processes[i]);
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
    const bool watchEnds = s_endedCount < kEndedMax && helperEndsPipe() >= 0;
    if (watchEnds)
        watchFd(fds, n, helperEndsPipe());
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        const WorkerSlot &work = s_workerSlots[i];
        if (work.phase != Running)
            continue;
        const CommandProcess &p = s_processes[work.process];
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
                s_workerSlots[i].process = -1;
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

/* How long the unload waits for helpers that leave as it lets go of
   their commands: those still ending a session take the grace. */
static const uint32_t kUnloadWaitMs = PLCSHELL_TERM_GRACE_MS + 1000;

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
                && atomicLoad(&all_blocks[i].timeLimit) > 0 && !s_processes[work.process].ended)
                endCommandSession(s_processes[work.process].helper);
            releaseCommand(work, true, tick);
        }
    }
    for (int i = 0; i < kProcessCount; ++i) {
        CommandProcess &p = s_processes[i];
        if (atomicLoad(&p.use) == ProcessFree)
            continue;
        closeFd(p.out);
        closeFd(p.report);
        freeProcess(p);
    }
    while ((helpersToAwait() > 0 || s_endedCount > 0) && !silentFor(tick, msTick(), kUnloadWaitMs)) {
        struct pollfd ends = { helperEndsPipe(), POLLIN, 0 };
        poll(&ends, ends.fd >= 0 ? 1 : 0, 10);
        reapEndedHelpers(msTick(), true);
    }
    closeCommandStarts();
}

void endCommandCalls()
{
    atomicStore(&s_callsRefused, int32_t(1));
    const uint32_t since = msTick();
    bool waited = false;
    while (atomicLoad(&s_callsInside) > 0 && !silentFor(since, msTick(), kCallsLeaveMs)) {
        waited = true;
        usleep(1000);
    }
    /* The last to leave may still be on its way out of our code. */
    if (waited)
        usleep(1000);
}
