/*
 * The command execution of libPlcShell as it was before commands got a
 * session of their own and an intermediate that reports their end: the
 * baseline against which bench_plcshell measures the command start and the
 * worker's idle pass in the same run. Not part of the product.
 */
/*
 * Command execution: the IEC externals that run shell commands, and the
 * worker thread ExecThread that owns the background commands. The IEC
 * side and the worker meet only in the slot table; the ready indicator
 * reaches the clean-up word only through the calls of plcShell_p.h.
 *
 * Background commands are not children of the runtime: each runs in a
 * grandchild whose parent exits at once, so the end of a command is the
 * end of file on its pipe, nobody waits for it, and a command that keeps
 * running after it was stopped or after the library went away is reaped
 * by init. A stopped command is not killed; it ends at its next write to
 * the closed pipe or when it is done.
 *
 * Nothing on the command path allocates: the slots and the worker's data
 * are static, everything else lives on the stack.
 */
#include "plcShell.h"
#include "plcShell_p.h"
#include "closeonexec.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

/* ------------------------------------------------------------------ */
/* Slot table                                                          */
/* ------------------------------------------------------------------ */

namespace {

/* Slot states besides an open pipe's handle. */
const int32_t kSlotFree = 0;
const int32_t kSlotStart = -1;
const int32_t kSlotReserved = -2;
/* The command has ended; the slot stays its owner's until the owner's
   block has seen the end, so that it cannot be handed to another
   instance while its owner still holds the handle. */
const int32_t kSlotEnded = -3;

const int kFirstSlot = 1;
const int kSlotCount = 10;
const size_t kTextSize = 256;
const size_t kPieceMax = 253;  /* fgets with a limit of 254 */

/* A block is known by the address of its instance: a copy of an
   instance (IEC assignment copies the handle too) has another one. */
typedef uintptr_t BlockId;

struct CommandSlot {
    char command[kTextSize];    /* the command as its block gave it */
    char pending[kTextSize];    /* pending[0] == 0: empty */
    int32_t state;
    BlockId owner;              /* the block that started the command */
    BlockId stopFor;            /* == owner: its block asks for a stop */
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

extern "C" int32_t sysexecute(SysExecuteParams *params)
{
    char command[sizeof params->command + 1];
    copyText(command, params->command, sizeof command);
    int32_t status = system(command);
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

extern "C" void sysexecute2__main(SysExecute2Params *params)
{
    PlcCommandBlock *block = params->instance;
    const BlockId self = reinterpret_cast<BlockId>(block);
    int32_t handle = block->slot;

    if (handle == 0 && block->command[0]) {
        handle = alloc_bl();
        if (handle == 0)
            return;
        CommandSlot &slot = all_blocks[handle];
        /* A stop request that the slot's previous owner makes late names
           that owner, so it cannot stop this command. */
        atomicStore(&slot.stopFor, BlockId(0));
        atomicStore(&slot.owner, self);
        copyText(slot.command, block->command, kTextSize);
        atomicStore(&slot.pending[0], char(0));
        /* The worker touches nothing of a reserved slot, but a clean-up
           may have cancelled the reservation: then give the slot back and
           try again at the next call. */
        if (!atomicSwap(&slot.state, kSlotReserved, kSlotStart)) {
            atomicSwap(&slot.state, kSlotEnded, kSlotFree);
            return;
        }
        block->done = 0;
        block->slot = handle;
        return;
    }

    block->output[0] = 0;
    if (handle < kFirstSlot || handle >= kSlotCount)
        return;

    CommandSlot &slot = all_blocks[handle];
    if (atomicLoad(&slot.owner) != self) {
        /* The clean-up freed the slot and another block has taken it, or
           this instance is a copy of the one that started the command:
           either way this block's command is over for it. */
        block->done = 1;
        block->slot = 0;
        return;
    }
    if (block->command[0] == 0)
        atomicStore(&slot.stopFor, self);

    int32_t state = atomicLoad(&slot.state);
    char first = atomicLoad(&slot.pending[0]);
    if ((state == kSlotFree || state == kSlotEnded) && first == 0) {
        block->done = 1;
        block->slot = 0;
        if (state == kSlotEnded)
            atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return;
    }
    if (first) {
        /* The worker fills the rest of the line before its first byte and
           leaves the line alone until the first byte is 0 again. */
        copyText(block->output + 1, slot.pending + 1, kTextSize - 1);
        block->output[0] = first;
        /* Taken over since the owner test: the line is not ours. */
        if (atomicLoad(&slot.owner) != self) {
            block->output[0] = 0;
            return;
        }
        atomicStore(&slot.pending[0], char(0));
    }
}

/* ------------------------------------------------------------------ */
/* Command execution: the worker                                       */
/* ------------------------------------------------------------------ */

namespace {

enum Phase {
    Idle,       /* nothing to do for the slot */
    Waiting,    /* start requested, waiting out the start delay */
    Running     /* pipe open */
};

/* Worker-local data of one slot. It outlives a worker that ends on hook
   12, so that the next hook 4's worker carries on with the commands. */
struct WorkerSlot {
    Phase phase;
    struct timespec due;        /* start time while Waiting */
    int fd;                     /* read end of the pipe, or -1 */
    bool eof;
    size_t rawLen;
    char raw[512];              /* bytes read from the pipe, not yet split */
    char readAhead[255];        /* the next piece, waiting for the pending line */
};

WorkerSlot s_workerSlots[kSlotCount];
bool s_workerSlotsReady;        /* descriptors set to -1 */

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

/* Waits for a child that exits at once; false unless it exited with 0.
   When the runtime has children reaped for it, there is no status to see. */
bool exitedCleanly(pid_t pid)
{
    int status;
    for (;;) {
        pid_t r = waitpid(pid, &status, 0);
        if (r == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (r < 0 && errno == EINTR)
            continue;
        return r < 0 && errno == ECHILD;
    }
}

void resetWorkerSlot(WorkerSlot &work)
{
    if (work.fd >= 0)
        close(work.fd);
    work.fd = -1;
    work.eof = false;
    work.rawLen = 0;
    work.readAhead[0] = 0;
    work.phase = Idle;
}

/* Runs `command` through the shell with its standard output on a pipe,
   at the lowest priority unless the command sets its own ("nice " in it).
   The text goes to the shell as one argument, so any shell syntax works.
   Returns false when no pipe or process could be made. */
bool spawn(WorkerSlot &work, char *command)
{
    int fds[2];
    if (!panelPipeCloseOnExec(fds))
        return false;
    int rd = fds[0];
    int wr = fds[1];
    /* Descriptor 0 would read as a free slot. */
    if (rd < 3) {
        int moved = panelDupCloseOnExec(rd, 3);
        close(rd);
        rd = moved;
    }
    if (rd < 0) {
        close(wr);
        return false;
    }
    fcntl(rd, F_SETFL, fcntl(rd, F_GETFL) | O_NONBLOCK);

    char nice[] = "/bin/nice";
    char dashN[] = "-n";
    char lowest[] = "20";
    char binSh[] = "/bin/sh";
    char sh[] = "sh";
    char dashC[] = "-c";
    char *niced[] = { nice, dashN, lowest, binSh, dashC, command, 0 };
    char *plain[] = { sh, dashC, command, 0 };
    const bool ownNice = strstr(command, "nice ") != 0;

    pid_t middle = fork();
    if (middle == 0) {
        pid_t command = fork();
        if (command == 0) {
            if (wr == STDOUT_FILENO)
                fcntl(wr, F_SETFD, 0);
            else
                dup2(wr, STDOUT_FILENO);
            if (ownNice)
                execve(binSh, plain, environ);
            else
                execve(nice, niced, environ);
            _exit(127);
        }
        _exit(command < 0 ? 1 : 0);
    }
    close(wr);
    if (middle < 0 || !exitedCleanly(middle)) {
        close(rd);
        return false;
    }
    work.fd = rd;
    work.eof = false;
    work.rawLen = 0;
    work.readAhead[0] = 0;
    return true;
}

/* Moves the next piece of output into the read-ahead buffer: a line with
   its newline, or 253 characters of a longer one, or what is left at the
   end of the output. Reads the pipe without waiting. */
void nextPiece(WorkerSlot &work)
{
    for (;;) {
        size_t limit = work.rawLen < kPieceMax ? work.rawLen : kPieceMax;
        const char *nl = static_cast<const char *>(memchr(work.raw, '\n', limit));
        size_t n = 0;
        if (nl)
            n = size_t(nl - work.raw) + 1;
        else if (work.rawLen >= kPieceMax || work.eof)
            n = limit;
        if (n) {
            memcpy(work.readAhead, work.raw, n);
            work.readAhead[n] = 0;
            work.rawLen -= n;
            memmove(work.raw, work.raw + n, work.rawLen);
            return;
        }
        if (work.eof)
            return;
        ssize_t r = read(work.fd, work.raw + work.rawLen, sizeof work.raw - work.rawLen);
        if (r > 0)
            work.rawLen += size_t(r);
        else if (r == 0)
            work.eof = true;
        else if (errno == EINTR)
            continue;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        else
            work.eof = true;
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

void serveSlot(int i, const struct timespec &t)
{
    CommandSlot &slot = all_blocks[i];
    WorkerSlot &work = s_workerSlots[i];

    if (work.phase == Idle) {
        if (atomicLoad(&slot.state) != kSlotStart)
            return;
        work.phase = Waiting;
        work.due = t;
        work.due.tv_sec += 1;
    }
    if (work.phase == Waiting) {
        if (!notBefore(t, work.due))
            return;
        /* Taken back before the start, or no pipe: an ended command
           without output. The pending line is empty since the start
           request. */
        char command[kTextSize];
        if (!copyCommand(slot, command) || !spawn(work, command)) {
            resetWorkerSlot(work);
            atomicStore(&slot.state, kSlotEnded);
            return;
        }
        atomicStore(&slot.state, int32_t(work.fd));
        work.phase = Running;
    }
    if (work.phase == Running) {
        if (!stopRequested(slot)) {
            if (!work.readAhead[0])
                nextPiece(work);
            handOver(slot, work);
            if (!work.eof || work.rawLen || work.readAhead[0])
                return;
        }
        /* Stopped, or at the end of file: the command, and whatever it
           started on its output, has let go of the pipe. */
        resetWorkerSlot(work);
        atomicStore(&slot.state, kSlotEnded);
    }
}

/* Closes every background command; pending lines stay for their owners. */
void closeAllCommands()
{
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        resetWorkerSlot(s_workerSlots[i]);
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

/* Waits up to 10 ms, less when a pipe that the worker wants to read from
   has something to say. */
void pause10ms()
{
    struct pollfd fds[kSlotCount];
    nfds_t n = 0;
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        const WorkerSlot &work = s_workerSlots[i];
        if (work.phase == Running && !work.eof && !work.readAhead[0]
            && !memchr(work.raw, '\n', work.rawLen) && work.rawLen < kPieceMax) {
            fds[n].fd = work.fd;
            fds[n].events = POLLIN;
            fds[n].revents = 0;
            ++n;
        }
    }
    poll(fds, n, 10);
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
                s_workerSlots[i].fd = -1;
                resetWorkerSlot(s_workerSlots[i]);
            }
            s_workerSlotsReady = true;
        }
        for (;;) {
            struct timespec t;
            now(&t);
            for (int i = kFirstSlot; i < kSlotCount; ++i)
                serveSlot(i, t);
            if (atomicSwap(&do_clean_execs, kCleanUpAsked, kCleanUpDone))
                closeAllCommands();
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
       at their next write or when they are done, as stopped ones do. */
    if (s_workerSlotsReady) {
        for (int i = kFirstSlot; i < kSlotCount; ++i)
            resetWorkerSlot(s_workerSlots[i]);
    }
}

/* The component frame is today's and registers SYSEXECUTE3 too, which the
   command execution measured against came before: it does nothing here. */
extern "C" void sysexecute3__main(SysExecute3Params *)
{
}
