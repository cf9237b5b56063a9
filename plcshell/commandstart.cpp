/*
 * Starting a command through the helper program beside the library; see
 * commandstart.h for the process layout and why it is so.
 */
#include "commandstart.h"
#include "plcShell_p.h"
#include "descriptors.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

/* The helper's full path, found once when the library is entered. */
char s_helperPath[PATH_MAX];
int32_t s_helperWarned;

/* The end pipe: every helper holds the write end and announces its end
   there. Made once, closed at the unload. */
const int32_t kEndsClosed = 0;
const int32_t kEndsOpening = 1;
const int32_t kEndsOpen = 2;
int32_t s_endsState = kEndsClosed;
int s_endsRead = -1;
int s_endsWrite = -1;
int32_t s_awaited;      /* helpers that leave when let go, not yet announced */

/* ------------------------------------------------------------------ */
/* The line on standard error when the helper is not usable            */
/* ------------------------------------------------------------------ */

void append(char *line, size_t size, size_t &n, const char *text)
{
    for (; *text && n + 1 < size; ++text)
        line[n++] = *text;
    line[n] = 0;
}

/* Without strerror, whose translation may allocate on a PLC task. */
const char *reasonOf(int err)
{
    switch (err) {
    case ENOENT:
        return "it is not there";
    case EACCES:
        return "it is not executable";
    case ENOEXEC:
        return "it is not a program for this system";
    case ENAMETOOLONG:
        return "its path is too long";
    default:
        return "it cannot be executed";
    }
}

void warnHelperUnusable(int err)
{
    if (!atomicSwap(&s_helperWarned, int32_t(0), int32_t(1)))
        return;
    char line[PATH_MAX + 200];
    size_t n = 0;
    append(line, sizeof line, n, "libPlcShell: cannot run its command helper ");
    append(line, sizeof line, n, s_helperPath[0] ? s_helperPath : PLCSHELL_HELPER_NAME);
    append(line, sizeof line, n, " (");
    append(line, sizeof line, n, reasonOf(err));
    append(line, sizeof line, n, "): every shell command fails until " PLCSHELL_HELPER_NAME
                                 " is installed beside libPlcShell.so.1\n");
    panelWriteAll(STDERR_FILENO, line, n);
}

/* ------------------------------------------------------------------ */
/* In the helper's vfork child: system calls only                      */
/* ------------------------------------------------------------------ */

const int kFixedDescriptors = PLCSHELL_HELPER_FIRST_FREE_FD;
const int kKeep = -1;           /* the descriptor stays as the runtime has it */
const int kNullInput = -2;      /* /dev/null */

struct HelperLaunch {
    char *const *argv;
    int sources[kFixedDescriptors];     /* what becomes descriptor 0 to 4 */
    int32_t adopts;
};

/* The helper could not be started: said as the helper says it. */
__attribute__((noreturn)) void failLaunch(int report, int ends, int err, int32_t adopts)
{
    plcshellReportNoCommand(report, ends, PLCSHELL_HELPER_NOT_STARTED, err, adopts);
    _exit(127);
}

/* Puts the sources at 0 to 4 (all moved above 4 first, so that none is
   overwritten before it has been placed) and executes the helper. */
__attribute__((noreturn)) void launchHelper(const HelperLaunch &l)
{
    int moved[kFixedDescriptors];
    for (int fd = 0; fd < kFixedDescriptors; ++fd) {
        int source = l.sources[fd];
        if (source == kNullInput)
            source = panelOpenCloseOnExec("/dev/null", O_RDONLY);
        moved[fd] = source < 0 ? -1 : panelDupCloseOnExec(source, kFixedDescriptors);
        if (l.sources[fd] == kNullInput && source >= 0)
            close(source);
        if (l.sources[fd] != kKeep && moved[fd] < 0) {
            const int err = errno;
            failLaunch(l.sources[PLCSHELL_HELPER_REPORT_FD], l.sources[PLCSHELL_HELPER_END_FD], err,
                       l.adopts);
        }
    }
    const int report = moved[PLCSHELL_HELPER_REPORT_FD];
    const int ends = moved[PLCSHELL_HELPER_END_FD];
    for (int fd = 0; fd < kFixedDescriptors; ++fd) {
        if (moved[fd] >= 0 && dup2(moved[fd], fd) < 0) {
            const int err = errno;
            failLaunch(report, ends, err, l.adopts);
        }
    }
    execve(s_helperPath, l.argv, environ);
    const int err = errno;
    failLaunch(report, ends, err, l.adopts);
}

/* The child shares the starter's memory until its exec: nothing of the
   runtime is copied, however large it is. */
pid_t spawnHelper(const HelperLaunch &launch)
{
    pid_t pid = vfork();
    if (pid == 0)
        launchHelper(launch);
    return pid;
}

/* ------------------------------------------------------------------ */
/* In the starter                                                      */
/* ------------------------------------------------------------------ */

/* Orphans of the command would become the runtime's own children. */
bool runtimeAdoptsOrphans()
{
    if (getpid() == 1)
        return true;
#ifdef PR_GET_CHILD_SUBREAPER
    int on = 0;
    if (prctl(PR_GET_CHILD_SUBREAPER, &on, 0, 0, 0) == 0 && on)
        return true;
#endif
    return false;
}

} // namespace

void locateCommandHelper()
{
    /* The library's own path, as the runtime's loader found it. */
    Dl_info self;
    const char *library = "";
    if (dladdr(static_cast<const void *>(s_helperPath), &self) && self.dli_fname)
        library = self.dli_fname;
    const char *slash = strrchr(library, '/');
    char path[PATH_MAX];
    size_t n = 0;
    path[0] = 0;
    if (library[0] != '/' && getcwd(path, sizeof path))
        n = strlen(path);
    if (n)
        append(path, sizeof path, n, "/");
    const size_t folder = slash ? size_t(slash - library) + 1 : 0;
    for (size_t i = 0; i < folder && n + 1 < sizeof path; ++i)
        path[n++] = library[i];
    path[n] = 0;
    append(path, sizeof path, n, PLCSHELL_HELPER_NAME);
    const bool fits = n + 1 < sizeof path;
    if (!fits) {
        s_helperPath[0] = 0;
        warnHelperUnusable(ENAMETOOLONG);
        return;
    }
    memcpy(s_helperPath, path, n + 1);
    if (access(s_helperPath, X_OK) != 0)
        warnHelperUnusable(errno);
}

bool prepareCommandStarts()
{
    for (;;) {
        const int32_t state = atomicLoad(&s_endsState);
        if (state == kEndsOpen)
            return true;
        if (state == kEndsClosed && atomicSwap(&s_endsState, kEndsClosed, kEndsOpening)) {
            int fds[2];
            const bool ok = makeCommandPipe(fds);
            if (ok) {
                /* Also the helpers' end, shared with them: an announcement
                   never holds up a helper. */
                panelSetNonBlocking(fds[0]);
                panelSetNonBlocking(fds[1]);
                s_endsRead = fds[0];
                s_endsWrite = fds[1];
            }
            atomicStore(&s_endsState, ok ? kEndsOpen : kEndsClosed);
            return ok;
        }
        sched_yield();
    }
}

bool makeCommandPipe(int fds[2])
{
    return panelPipeAbove(fds, STDERR_FILENO + 1);
}

bool startCommand(const CommandStart &how, StartedCommand *started)
{
    if (!s_helperPath[0]) {
        warnHelperUnusable(ENOENT);
        errno = ENOENT;
        return false;
    }
    if (!prepareCommandStarts())
        return false;
    int fds[2];
    if (!makeCommandPipe(fds))
        return false;
    const bool adopts = runtimeAdoptsOrphans();
    char dashA[] = "-a";
    char dashN[] = "-n";
    char dashes[] = "--";
    char *argv[6];
    int n = 0;
    argv[n++] = s_helperPath;
    if (adopts)
        argv[n++] = dashA;
    if (how.niced)
        argv[n++] = dashN;
    argv[n++] = dashes;
    argv[n++] = how.command;
    argv[n] = 0;
    HelperLaunch launch;
    launch.argv = argv;
    launch.sources[STDIN_FILENO] = how.nullInput ? kNullInput : kKeep;
    launch.sources[STDOUT_FILENO] = how.output >= 0 ? how.output : kKeep;
    launch.sources[STDERR_FILENO] = how.errorOutput >= 0 ? how.errorOutput : kKeep;
    launch.sources[PLCSHELL_HELPER_REPORT_FD] = fds[1];
    launch.sources[PLCSHELL_HELPER_END_FD] = s_endsWrite;
    launch.adopts = adopts;

    /* No handler of the runtime may run in the child, which shares the
       starter's memory; the helper starts with all signals blocked, so
       that nothing aimed at the runtime's process group ends it. */
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t helper = spawnHelper(launch);
    const int spawnError = errno;
    pthread_sigmask(SIG_SETMASK, &old, 0);
    close(fds[1]);
    if (helper < 0) {
        close(fds[0]);
        errno = spawnError;
        return false;
    }
    if (!adopts)
        atomicAdd(&s_awaited, 1);
    started->helper = helper;
    started->report = fds[0];
    started->adoptsOrphans = adopts;
    return true;
}

void endCommandSession(pid_t helper)
{
    if (helper > 0)
        kill(helper, PLCSHELL_HELPER_END_SIGNAL);
}

void clearReport(CommandReport *report)
{
    report->words[0] = 0;
    report->words[1] = 0;
    report->got = 0;
    report->closed = false;
}

bool readReport(int fd, CommandReport *report)
{
    while (!report->closed) {
        char *to = reinterpret_cast<char *>(report->words) + report->got;
        /* Past the status only the end of the pipe is still to come. */
        char rest[sizeof report->words];
        const bool full = report->got >= sizeof report->words;
        ssize_t n = panelRead(fd, full ? rest : to, full ? sizeof rest : sizeof report->words - report->got);
        if (n > 0) {
            if (!full)
                report->got += size_t(n);
        } else if (n == 0) {
            report->closed = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        } else {
            report->closed = true;
        }
        if (reportHasStatus(*report) && !full) {
            if (report->words[0] == PLCSHELL_HELPER_NOT_STARTED)
                warnHelperUnusable(report->words[1]);
            return true;
        }
    }
    return false;
}

bool reapHelper(pid_t helper)
{
    int status;
    /* Else an error: nothing of ours to wait for under that pid. */
    return panelWaitPid(helper, &status, WNOHANG) != 0;
}

int helperEndsPipe()
{
    return atomicLoad(&s_endsState) == kEndsOpen ? s_endsRead : -1;
}

bool nextHelperEnd(PlcShellHelperEnd *end)
{
    const int fd = helperEndsPipe();
    if (fd < 0)
        return false;
    const ssize_t n = panelRead(fd, end, sizeof *end);
    /* Helpers write whole records at once, which a pipe keeps whole. */
    if (n != ssize_t(sizeof *end))
        return false;
    if (!end->adopts)
        atomicAdd(&s_awaited, -1);
    return true;
}

int32_t helpersToAwait()
{
    return atomicLoad(&s_awaited);
}

void closeCommandStarts()
{
    if (!atomicSwap(&s_endsState, kEndsOpen, kEndsClosed))
        return;
    close(s_endsRead);
    close(s_endsWrite);
    s_endsRead = -1;
    s_endsWrite = -1;
    atomicStore(&s_awaited, int32_t(0));
}
