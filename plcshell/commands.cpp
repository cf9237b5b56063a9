/*
 * PlcShell: PLC runtime component that lets IEC programs run shell
 * commands, shows the configured application's state on the "ready" LED
 * and drives the display control on every cycle hook.
 *
 * Threads: the runtime's threads call the frame entries and the IEC
 * externals; ExecThread owns the background commands; RefreshAppStatus
 * owns the LED. They meet only in a few words that are always accessed
 * atomically (slot state, owner and stop request, first byte of a slot's
 * pending line, do_clean_execs, run_thread, the reference count). Nobody
 * ever waits for anybody else: the IEC side never blocks, and the worker
 * reads its pipes without waiting.
 *
 * Background commands are not children of the runtime: each runs in a
 * grandchild whose parent exits at once, so the end of a command is the
 * end of file on its pipe, nobody waits for it, and a command that keeps
 * running after it was stopped or after the library went away is reaped
 * by init. A stopped command is not killed; it ends at its next write to
 * the closed pipe or when it is done.
 *
 * All storage is static; nothing on the command path allocates.
 */
#include "plcShell.h"
#include "boardpath.h"
#include "cloexec.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

/* ------------------------------------------------------------------ */
/* Atomic access to the shared words                                   */
/* ------------------------------------------------------------------ */

namespace {

#if defined(__ATOMIC_SEQ_CST)
template <typename T> inline T atomicLoad(T volatile *p)
{
    return __atomic_load_n(p, __ATOMIC_SEQ_CST);
}
template <typename T> inline void atomicStore(T volatile *p, T value)
{
    __atomic_store_n(p, value, __ATOMIC_SEQ_CST);
}
#else
template <typename T> inline T atomicLoad(T volatile *p)
{
    return __sync_fetch_and_add(p, 0);
}
template <typename T> inline void atomicStore(T volatile *p, T value)
{
    __sync_synchronize();
    *p = value;
    __sync_synchronize();
}
#endif

template <typename T> inline bool atomicSwap(T volatile *p, T expected, T value)
{
    return __sync_bool_compare_and_swap(p, expected, value);
}

inline int32_t atomicAdd(int32_t volatile *p, int32_t delta)
{
    return __sync_add_and_fetch(p, delta);
}

} // namespace

/* ------------------------------------------------------------------ */
/* Exported data                                                       */
/* ------------------------------------------------------------------ */

extern "C" {
int32_t pri = 0;
void *s_pTask = 0;

PlcVoidFn pfLogAdd;
PlcVoidFn pfSysMemIsValidPointer;
PlcVoidFn pfSysCpuCallIecFuncWithParams;
PlcVoidFn pfSettgGetIntValue;
PlcVoidFn pfSettgSetIntValue;
PlcVoidFn pfSettgGetStringValue;
PlcVoidFn pfSettgSetStringValue;
PlcVoidFn pfSysMemFreeArea;
PlcVoidFn pfSysMemAllocArea;
PlcVoidFn pfSysMemFreeData;
PlcVoidFn pfSysMemAllocData;
PlcVoidFn pfIoMgrGetConfigApplication;
PlcVoidFn pfAppGetNextApp;
PlcVoidFn pfAppGetFirstApp;
PlcVoidFn pfServerFinishRequest;
PlcVoidFn pfServerUnRegisterProtocolHandler;
PlcVoidFn pfServerRegisterProtocolHandler2;
PlcVoidFn pfServerUnRegisterServiceHandler;
PlcVoidFn pfServerRegisterServiceHandler2;
PlcVoidFn pfServerRegisterServiceHandler;
}

/* ------------------------------------------------------------------ */
/* Shared state                                                        */
/* ------------------------------------------------------------------ */

namespace {

/* Runtime error code for a component manager that lacks an entry. */
const int32_t kErrNoEntry = 3;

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

int32_t run_thread = 1;
int32_t do_clean_execs = 0;   /* 0 running, 1 clean-up asked, 2 done */

PlcCMRegisterAPIFn s_pfCMRegisterAPI;
PlcVoidFn s_pfCMGetAPI;
PlcVoidFn s_pfCMCallHook;
PlcVoidFn s_pfCMRegisterClass;
PlcVoidFn s_pfCMCreateInstance;
PlcVoidFn s_pfCMRegisterAPI2;
PlcCMGetAPI2Fn s_pfCMGetAPI2;

pthread_t key_pthr_stat;
pthread_t exec_tr;

/* Threads the library has started; joined when it is unloaded so that
   none of them runs our code after it is gone. */
pthread_mutex_t s_threadsLock = PTHREAD_MUTEX_INITIALIZER;
pthread_t s_threads[16];
int s_threadCount;

/* One worker and one ready thread at a time. */
int32_t s_workerActive;
int32_t s_readyActive;

/* The reference that hook 4 takes for the running component: once per
   load, however often the hook comes. */
int32_t s_hookReference;

/* The ready thread's one-second pause, cut short when the library goes. */
pthread_once_t s_sleepOnce = PTHREAD_ONCE_INIT;
pthread_mutex_t s_sleepLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_sleepCond;
bool s_sleepMonotonic;
bool s_unloading;

} // namespace

/* ------------------------------------------------------------------ */
/* Small exported entries                                              */
/* ------------------------------------------------------------------ */

extern "C" int32_t PlcShellOpen(uint32_t, int32_t *result)
{
    if (result)
        *result = 1;
    return -1;
}

extern "C" int32_t PlcShellDoAnything(void)
{
    return 0;
}

extern "C" int32_t PlcShellDoAnythingTheSecond(void *p)
{
    return p ? 1 : 0;
}

extern "C" int32_t PlcShellSingleton(void)
{
    return 0;
}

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
    PlcCommandBlock *fb = params->instance;
    const BlockId self = reinterpret_cast<BlockId>(fb);
    int32_t h = fb->slot;

    if (h == 0 && fb->command[0]) {
        h = alloc_bl();
        if (h == 0)
            return;
        CommandSlot &slot = all_blocks[h];
        /* A stop request that the slot's previous owner makes late names
           that owner, so it cannot stop this command. */
        atomicStore(&slot.stopFor, BlockId(0));
        atomicStore(&slot.owner, self);
        copyText(slot.command, fb->command, kTextSize);
        atomicStore(&slot.pending[0], char(0));
        /* The worker touches nothing of a reserved slot, but a clean-up
           may have cancelled the reservation: then give the slot back and
           try again at the next call. */
        if (!atomicSwap(&slot.state, kSlotReserved, kSlotStart)) {
            atomicSwap(&slot.state, kSlotEnded, kSlotFree);
            return;
        }
        fb->done = 0;
        fb->slot = h;
        return;
    }

    fb->output[0] = 0;
    if (h < kFirstSlot || h >= kSlotCount)
        return;

    CommandSlot &slot = all_blocks[h];
    if (atomicLoad(&slot.owner) != self) {
        /* The clean-up freed the slot and another block has taken it, or
           this instance is a copy of the one that started the command:
           either way this block's command is over for it. */
        fb->done = 1;
        fb->slot = 0;
        return;
    }
    if (fb->command[0] == 0)
        atomicStore(&slot.stopFor, self);

    int32_t state = atomicLoad(&slot.state);
    char first = atomicLoad(&slot.pending[0]);
    if ((state == kSlotFree || state == kSlotEnded) && first == 0) {
        fb->done = 1;
        fb->slot = 0;
        if (state == kSlotEnded)
            atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return;
    }
    if (first) {
        /* The worker fills the rest of the line before its first byte and
           leaves the line alone until the first byte is 0 again. */
        copyText(fb->output + 1, slot.pending + 1, kTextSize - 1);
        fb->output[0] = first;
        /* Taken over since the owner test: the line is not ours. */
        if (atomicLoad(&slot.owner) != self) {
            fb->output[0] = 0;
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

WorkerSlot s_work[kSlotCount];
bool s_workReady;               /* s_work set up (descriptors -1) */
char s_cmdLine[kTextSize];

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

void resetWork(WorkerSlot &w)
{
    if (w.fd >= 0)
        close(w.fd);
    w.fd = -1;
    w.eof = false;
    w.rawLen = 0;
    w.readAhead[0] = 0;
    w.phase = Idle;
}

/* Runs s_cmdLine through the shell with its standard output on a pipe,
   at the lowest priority unless the command sets its own ("nice " in it).
   The text goes to the shell as one argument, so any shell syntax works.
   Returns false when no pipe or process could be made. */
bool spawn(WorkerSlot &w)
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
    char *niced[] = { nice, dashN, lowest, binSh, dashC, s_cmdLine, 0 };
    char *plain[] = { sh, dashC, s_cmdLine, 0 };
    const bool ownNice = strstr(s_cmdLine, "nice ") != 0;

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
    w.fd = rd;
    w.eof = false;
    w.rawLen = 0;
    w.readAhead[0] = 0;
    return true;
}

/* Moves the next piece of output into the read-ahead buffer: a line with
   its newline, or 253 characters of a longer one, or what is left at the
   end of the output. Reads the pipe without waiting. */
void nextPiece(WorkerSlot &w)
{
    for (;;) {
        size_t limit = w.rawLen < kPieceMax ? w.rawLen : kPieceMax;
        const char *nl = static_cast<const char *>(memchr(w.raw, '\n', limit));
        size_t n = 0;
        if (nl)
            n = size_t(nl - w.raw) + 1;
        else if (w.rawLen >= kPieceMax || w.eof)
            n = limit;
        if (n) {
            memcpy(w.readAhead, w.raw, n);
            w.readAhead[n] = 0;
            w.rawLen -= n;
            memmove(w.raw, w.raw + n, w.rawLen);
            return;
        }
        if (w.eof)
            return;
        ssize_t r = read(w.fd, w.raw + w.rawLen, sizeof w.raw - w.rawLen);
        if (r > 0)
            w.rawLen += size_t(r);
        else if (r == 0)
            w.eof = true;
        else if (errno == EINTR)
            continue;
        else if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        else
            w.eof = true;
    }
}

/* Hands the read-ahead piece to the IEC side when the pending line is free. */
void handOver(CommandSlot &slot, WorkerSlot &w)
{
    if (!w.readAhead[0] || atomicLoad(&slot.pending[0]))
        return;
    memcpy(slot.pending + 1, w.readAhead + 1, strlen(w.readAhead));
    atomicStore(&slot.pending[0], w.readAhead[0]);
    w.readAhead[0] = 0;
}

/* Copies the slot's command into s_cmdLine. Returns false when its block
   has already taken the command back. */
bool commandLine(CommandSlot &slot)
{
    if (stopRequested(slot))
        return false;
    copyText(s_cmdLine, slot.command, kTextSize);
    return true;
}

void serveSlot(int i, const struct timespec &t)
{
    CommandSlot &slot = all_blocks[i];
    WorkerSlot &w = s_work[i];

    if (w.phase == Idle) {
        if (atomicLoad(&slot.state) != kSlotStart)
            return;
        w.phase = Waiting;
        w.due = t;
        w.due.tv_sec += 1;
    }
    if (w.phase == Waiting) {
        if (!notBefore(t, w.due))
            return;
        /* Taken back before the start, or no pipe: an ended command
           without output. The pending line is empty since the start
           request. */
        if (!commandLine(slot) || !spawn(w)) {
            resetWork(w);
            atomicStore(&slot.state, kSlotEnded);
            return;
        }
        atomicStore(&slot.state, int32_t(w.fd));
        w.phase = Running;
    }
    if (w.phase == Running) {
        if (!stopRequested(slot)) {
            if (!w.readAhead[0])
                nextPiece(w);
            handOver(slot, w);
            if (!w.eof || w.rawLen || w.readAhead[0])
                return;
        }
        /* Stopped, or at the end of file: the command, and whatever it
           started on its output, has let go of the pipe. */
        resetWork(w);
        atomicStore(&slot.state, kSlotEnded);
    }
}

/* Closes every background command; pending lines stay for their owners. */
void cleanUp()
{
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        resetWork(s_work[i]);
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
        const WorkerSlot &w = s_work[i];
        if (w.phase == Running && !w.eof && !w.readAhead[0]
            && !memchr(w.raw, '\n', w.rawLen) && w.rawLen < kPieceMax) {
            fds[n].fd = w.fd;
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
    while (atomicLoad(&run_thread) && atomicSwap(&s_workerActive, int32_t(0), int32_t(1))) {
        if (!s_workReady) {
            for (int i = 0; i < kSlotCount; ++i) {
                s_work[i].fd = -1;
                resetWork(s_work[i]);
            }
            s_workReady = true;
        }
        for (;;) {
            struct timespec t;
            now(&t);
            for (int i = kFirstSlot; i < kSlotCount; ++i)
                serveSlot(i, t);
            if (atomicSwap(&do_clean_execs, int32_t(1), int32_t(2)))
                cleanUp();
            pause10ms();
            if (!atomicLoad(&run_thread))
                break;
        }
        atomicStore(&s_workerActive, int32_t(0));
    }
    return 0;
}

/* ------------------------------------------------------------------ */
/* Ready indicator                                                     */
/* ------------------------------------------------------------------ */

namespace {

const char kReadyLed[] = "/sys/class/leds/ready/brightness";

/* One byte more than the runtime is told, so the name always ends. */
char szConfigApp[PLCSHELL_CONFIG_APP_SIZE + 1];
int32_t s_configAppCapacity;

void initSleep()
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    s_sleepMonotonic = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0;
    pthread_cond_init(&s_sleepCond, &attr);
    pthread_condattr_destroy(&attr);
}

/* Sleeps one second; returns false when the library is being unloaded. */
bool sleepSecond()
{
    struct timespec until;
    clock_gettime(s_sleepMonotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    pthread_mutex_lock(&s_sleepLock);
    while (!s_unloading && pthread_cond_timedwait(&s_sleepCond, &s_sleepLock, &until) != ETIMEDOUT) {
    }
    bool go = !s_unloading;
    pthread_mutex_unlock(&s_sleepLock);
    return go;
}

/* Looks for the configured application among the runtime's records.
   Services that were not imported are not called. */
void checkApplication(bool *running, bool *blinking)
{
    *running = false;
    *blinking = false;
    PlcIoMgrGetConfigApplicationFn getConfig =
        reinterpret_cast<PlcIoMgrGetConfigApplicationFn>(pfIoMgrGetConfigApplication);
    PlcAppGetFirstAppFn first = reinterpret_cast<PlcAppGetFirstAppFn>(pfAppGetFirstApp);
    PlcAppGetNextAppFn next = reinterpret_cast<PlcAppGetNextAppFn>(pfAppGetNextApp);
    if (!getConfig)
        return;
    s_configAppCapacity = PLCSHELL_CONFIG_APP_SIZE;
    if (getConfig(szConfigApp, &s_configAppCapacity) != 0)
        return;
    szConfigApp[PLCSHELL_CONFIG_APP_SIZE] = 0;
    if (!first)
        return;
    int32_t result;
    for (PlcAppRecord *app = first(&result); app; app = next ? next(app, &result) : 0) {
        if (strcmp(app->name, szConfigApp) != 0)
            continue;
        if (app->state == PLCSHELL_APP_RUNNING)
            *running = true;
        if (app->flags & PLCSHELL_APP_FLAG_BLINK)
            *blinking = true;
    }
}

/* Opens the LED and shows "0"; null when there is no LED to write. */
FILE *openLed()
{
    char path[512];
    if (!panelBoardPath(kReadyLed, path, sizeof path))
        return 0;
    FILE *led = panelFopenCloseOnExec(path, "w");
    if (led && (fwrite("0", 1, 1, led) != 1 || fflush(led) != 0)) {
        fclose(led);
        led = 0;
    }
    return led;
}

/* Shows c on the LED. A panel without the LED, or one whose LED fails,
   is left dark from then on. */
void showOnLed(FILE *&led, char c)
{
    if (led && (fwrite(&c, 1, 1, led) != 1 || fflush(led) != 0)) {
        fclose(led);
        led = 0;
    }
}

} // namespace

extern "C" void *RefreshAppStatus(void *)
{
    /* Taken before the LED is opened, so that a second start never
       truncates the LED under the running thread. */
    if (!atomicSwap(&s_readyActive, int32_t(0), int32_t(1)))
        return 0;
    FILE *led = openLed();
    int blink = 0;
    bool unloading = false;
    /* The clean-up of background commands follows the application
       whether or not there is an LED to show it on. */
    for (;;) {
        while (!unloading && atomicLoad(&run_thread)) {
            bool running, blinking;
            checkApplication(&running, &blinking);
            char c;
            if (running) {
                atomicStore(&do_clean_execs, int32_t(0));
                c = '0';
            } else {
                /* Asks for one clean-up per stop: 2 (done) stays 2. */
                atomicSwap(&do_clean_execs, int32_t(0), int32_t(1));
                if (blinking) {
                    blink ^= 1;
                    c = char('1' + blink);
                } else {
                    c = '1';
                }
            }
            showOnLed(led, c);
            unloading = !sleepSecond();
        }
        atomicStore(&s_readyActive, int32_t(0));
        /* Looks once more, as the worker does after stepping down. */
        if (unloading || !atomicLoad(&run_thread)
            || !atomicSwap(&s_readyActive, int32_t(0), int32_t(1)))
            break;
    }
    if (led)
        fclose(led);
    return 0;
}

/* ------------------------------------------------------------------ */
/* Component frame                                                     */
/* ------------------------------------------------------------------ */

namespace {

PlcInstance s_CPlcShell;

int32_t AddRef(PlcInstance *instance)
{
    return instance ? atomicAdd(&instance->refCount, 1) : 0;
}

int32_t Release(PlcInstance *instance)
{
    return instance ? atomicAdd(&instance->refCount, -1) : 0;
}

void *QueryInterface(PlcInstance *instance, uint32_t itfId)
{
    if (!instance)
        return 0;
    if (itfId == PLCSHELL_ITF_ID) {
        atomicAdd(&instance->refCount, 1);
        instance->itf.instance = instance;
        instance->itf.reserved = 0;
        return &instance->itf;
    }
    if (itfId == 0 && instance->base) {
        atomicAdd(&instance->base->refCount, 1);
        return instance->base;
    }
    return 0;
}

void fillInstance()
{
    s_CPlcShell.base = 0;
    s_CPlcShell.addRef = AddRef;
    s_CPlcShell.release = Release;
    s_CPlcShell.queryInterface = QueryInterface;
}

void setUpInstance()
{
    fillInstance();
    atomicAdd(&s_CPlcShell.refCount, 1);
}

const PlcFunctionRow s_ExternalsTable[] = {
    { reinterpret_cast<PlcVoidFn>(sysexecute2__main), "sysexecute2__main", 0x07F95C7Au, 0x01000002u },
    { reinterpret_cast<PlcVoidFn>(sysexecute), "sysexecute", 0xAA1CB7F2u, 0x01000002u },
    { 0, "", 0, 0 }
};

const PlcFunctionRow s_ItfTable[] = {
    { 0, "", 0, 0 }
};

struct Import {
    const char *name;
    PlcVoidFn *entry;
};

const Import s_optionalImports[] = {
    { "LogAdd", &pfLogAdd },
    { "SysMemIsValidPointer", &pfSysMemIsValidPointer }
};

const Import s_requiredImports[] = {
    { "SysCpuCallIecFuncWithParams", &pfSysCpuCallIecFuncWithParams },
    { "SettgGetIntValue", &pfSettgGetIntValue },
    { "SettgSetIntValue", &pfSettgSetIntValue },
    { "SettgGetStringValue", &pfSettgGetStringValue },
    { "SettgSetStringValue", &pfSettgSetStringValue },
    { "SysMemFreeArea", &pfSysMemFreeArea },
    { "SysMemAllocArea", &pfSysMemAllocArea },
    { "SysMemFreeData", &pfSysMemFreeData },
    { "SysMemAllocData", &pfSysMemAllocData },
    { "IoMgrGetConfigApplication", &pfIoMgrGetConfigApplication },
    { "AppGetNextApp", &pfAppGetNextApp },
    { "AppGetFirstApp", &pfAppGetFirstApp },
    { "ServerFinishRequest", &pfServerFinishRequest },
    { "ServerUnRegisterProtocolHandler", &pfServerUnRegisterProtocolHandler },
    { "ServerRegisterProtocolHandler2", &pfServerRegisterProtocolHandler2 },
    { "ServerUnRegisterServiceHandler", &pfServerUnRegisterServiceHandler },
    { "ServerRegisterServiceHandler2", &pfServerRegisterServiceHandler2 },
    { "ServerRegisterServiceHandler", &pfServerRegisterServiceHandler }
};

int32_t ExportFunctions()
{
    if (!s_pfCMRegisterAPI)
        return kErrNoEntry;
    int32_t result = s_pfCMRegisterAPI(s_ExternalsTable, 0, PLCSHELL_API_KIND_EXTERNALS, PLCSHELL_CMP_ID);
    if (result != 0)
        return result;
    return s_pfCMRegisterAPI(s_ItfTable, 0, PLCSHELL_API_KIND_ITF, PLCSHELL_CMP_ID);
}

int32_t ImportFunctions()
{
    if (!s_pfCMGetAPI2)
        return kErrNoEntry;
    for (size_t i = 0; i < sizeof s_optionalImports / sizeof s_optionalImports[0]; ++i)
        s_pfCMGetAPI2(s_optionalImports[i].name, s_optionalImports[i].entry, PLCSHELL_IMPORT_OPTIONAL, 0, 0);
    for (size_t i = 0; i < sizeof s_requiredImports / sizeof s_requiredImports[0]; ++i) {
        int32_t result = s_pfCMGetAPI2(s_requiredImports[i].name, s_requiredImports[i].entry,
                                       PLCSHELL_IMPORT_REQUIRED, 0, 0);
        if (result != 0)
            return result;
    }
    return 0;
}

uint32_t CmpGetVersion()
{
    return PLCSHELL_VERSION;
}

PlcInstance *CreateInstance(uint32_t classId)
{
    if (classId != PLCSHELL_CMP_ID)
        return 0;
    setUpInstance();
    return &s_CPlcShell;
}

int32_t DeleteInstance(PlcInstance *instance)
{
    if (!instance)
        return 0;
    int32_t count = atomicLoad(&instance->refCount);
    while (count > 0 && !atomicSwap(&instance->refCount, count, count - 1))
        count = atomicLoad(&instance->refCount);
    return 0;
}

/* Remembers a started thread for the join at unload; forgets the ones
   that have ended meanwhile. */
void keepThread(pthread_t thread)
{
    int kept = 0;
    for (int i = 0; i < s_threadCount; ++i) {
        if (pthread_tryjoin_np(s_threads[i], 0) != 0)
            s_threads[kept++] = s_threads[i];
    }
    s_threadCount = kept;
    if (s_threadCount == int(sizeof s_threads / sizeof s_threads[0])) {
        pthread_join(s_threads[0], 0);
        memmove(s_threads, s_threads + 1, sizeof s_threads[0] * --s_threadCount);
    }
    s_threads[s_threadCount++] = thread;
}

void startThreads()
{
    pthread_once(&s_sleepOnce, initSleep);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_OTHER);
    struct sched_param param;
    memset(&param, 0, sizeof param);
    param.sched_priority = 0;
    pthread_attr_setschedparam(&attr, &param);

    /* A thread that is still running carries on; see the ends of
       RefreshAppStatus and ExecThread. */
    pthread_mutex_lock(&s_threadsLock);
    if (!atomicLoad(&s_readyActive) && pthread_create(&key_pthr_stat, &attr, RefreshAppStatus, 0) == 0)
        keepThread(key_pthr_stat);
    if (!atomicLoad(&s_workerActive) && pthread_create(&exec_tr, &attr, ExecThread, 0) == 0)
        keepThread(exec_tr);
    pthread_mutex_unlock(&s_threadsLock);
    pthread_attr_destroy(&attr);
}

int32_t HookFunction(uint32_t hook, uintptr_t, uintptr_t)
{
    switch (hook) {
    case PLCSHELL_HOOK_INIT:
        fillInstance();
        if (atomicSwap(&s_hookReference, int32_t(0), int32_t(1)))
            atomicAdd(&s_CPlcShell.refCount, 1);
        QueryInterface(&s_CPlcShell, PLCSHELL_ITF_ID);
        s_CPlcShell.release(&s_CPlcShell);
        /* Also after hook 12: the runtime may start the component again. */
        atomicStore(&run_thread, int32_t(1));
        startThreads();
        break;
    case PLCSHELL_HOOK_EXIT:
        atomicStore(&run_thread, int32_t(0));
        sleep(0);
        break;
    case PLCSHELL_HOOK_CYCLE:
        curs_ctrl();
        break;
    default:
        break;
    }
    return 0;
}

/* The runtime may unload the library right after hook 12, while the
   threads still sleep: end them before the code goes away. */
__attribute__((destructor)) void unloadPlcShell()
{
    atomicStore(&run_thread, int32_t(0));
    pthread_once(&s_sleepOnce, initSleep);
    pthread_mutex_lock(&s_sleepLock);
    s_unloading = true;
    pthread_cond_broadcast(&s_sleepCond);
    pthread_mutex_unlock(&s_sleepLock);
    pthread_mutex_lock(&s_threadsLock);
    for (int i = 0; i < s_threadCount; ++i)
        pthread_join(s_threads[i], 0);
    s_threadCount = 0;
    pthread_mutex_unlock(&s_threadsLock);
    /* Commands still running lose their output with the library; they end
       at their next write or when they are done, as stopped ones do. */
    if (s_workReady) {
        for (int i = kFirstSlot; i < kSlotCount; ++i)
            resetWork(s_work[i]);
    }
}

} // namespace

extern "C" int32_t ComponentEntry(PlcInitRecord *init)
{
    s_pfCMRegisterAPI = init->cmRegisterAPI;
    s_pfCMGetAPI = init->cmGetAPI;
    s_pfCMCallHook = init->cmCallHook;
    s_pfCMRegisterClass = init->cmRegisterClass;
    s_pfCMCreateInstance = init->cmCreateInstance;
    s_pfCMRegisterAPI2 = init->cmRegisterAPI2;
    s_pfCMGetAPI2 = init->cmGetAPI2;

    init->exportFunctions = ExportFunctions;
    init->importFunctions = ImportFunctions;
    init->getVersion = CmpGetVersion;
    init->createInstance = CreateInstance;
    init->deleteInstance = DeleteInstance;
    init->hookFunction = HookFunction;
    init->cmpId = PLCSHELL_CMP_ID;
    return 0;
}
