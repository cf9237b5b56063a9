/*
 * Starting a command through an intermediate process that reports its end;
 * see commandstart.h for the process layout and why it is so.
 */
#include "commandstart.h"
#include "closeonexec.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

/* ------------------------------------------------------------------ */
/* In the intermediate and the command: async-signal-safe calls only   */
/* ------------------------------------------------------------------ */

bool isKept(int fd, const int *keep, int n)
{
    for (int i = 0; i < n; ++i) {
        if (keep[i] == fd)
            return true;
    }
    return false;
}

/* Closes every descriptor from 3 up except the kept ones, in one system
   call per gap where the kernel has close_range. */
bool closeByRange(int *keep, int n)
{
#ifdef SYS_close_range
    for (int i = 1; i < n; ++i) {
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) {
            int t = keep[j];
            keep[j] = keep[j - 1];
            keep[j - 1] = t;
        }
    }
    unsigned from = 3;
    for (int i = 0; i <= n; ++i) {
        unsigned to = i < n ? unsigned(keep[i]) : ~0U;
        if (i < n && keep[i] < 3)
            continue;
        if (to > from && syscall(SYS_close_range, from, to - 1, 0) != 0)
            return false;
        from = to + 1;
        if (i == n || to == ~0U)
            break;
    }
    return true;
#else
    (void)keep;
    (void)n;
    return false;
#endif
}

/* The same through the list of open descriptors in /proc. */
bool closeByList(const int *keep, int n)
{
#ifdef SYS_getdents64
    int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY);
    if (dir < 0)
        return false;
    struct Entry {
        uint64_t ino;
        int64_t off;
        unsigned short reclen;
        unsigned char type;
        char name[1];
    };
    for (bool closedAny = true; closedAny;) {
        closedAny = false;
        lseek(dir, 0, SEEK_SET);
        uint64_t buffer[128]; /* the kernel's records are 8-byte aligned within it */
        const char *bytes = reinterpret_cast<const char *>(buffer);
        long got;
        while ((got = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                const Entry *e = reinterpret_cast<const Entry *>(bytes + at);
                at += e->reclen;
                int fd = 0;
                const char *c = e->name;
                for (; *c >= '0' && *c <= '9'; ++c)
                    fd = fd * 10 + (*c - '0');
                if (*c || c == e->name || fd < 3 || fd == dir || isKept(fd, keep, n))
                    continue;
                close(fd);
                closedAny = true;
            }
        }
        if (got < 0)
            break;
    }
    close(dir);
    return true;
#else
    (void)keep;
    (void)n;
    return false;
#endif
}

void closeInheritedDescriptors(int *keep, int n)
{
    if (closeByRange(keep, n) || closeByList(keep, n))
        return;
    struct rlimit files;
    int last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
        ? int(files.rlim_cur) : 1024;
    for (int fd = 3; fd < last; ++fd) {
        if (!isKept(fd, keep, n))
            close(fd);
    }
}

void setDefault(int sig)
{
    struct sigaction dfl;
    memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, 0);
}

/* Every disposition the runtime changed back to its default: ignored
   ones would survive exec, and a handler must not run in the command
   before exec either. */
void defaultSignals()
{
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (sigaction(sig, 0, &old) == 0 && old.sa_handler != SIG_DFL)
            setDefault(sig);
    }
}

/* `fd` becomes `target` in the command (fd is close-on-exec). */
void placeAt(int fd, int target)
{
    if (fd == target)
        fcntl(fd, F_SETFD, 0);
    else
        dup2(fd, target);
}

void writeWord(int fd, int32_t word)
{
    const char *p = reinterpret_cast<const char *>(&word);
    size_t left = sizeof word;
    while (left) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        p += n;
        left -= size_t(n);
    }
}

void runCommand(const CommandStart &how)
{
    setsid();
    defaultSignals();
    if (how.output >= 0)
        placeAt(how.output, STDOUT_FILENO);
    if (how.errorOutput >= 0)
        placeAt(how.errorOutput, STDERR_FILENO);
    if (how.nullInput) {
        int fd = open("/dev/null", O_RDONLY);
        if (fd < 0)
            _exit(127);
        if (fd != STDIN_FILENO) {
            dup2(fd, STDIN_FILENO);
            close(fd);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, 0);
    execve(how.path, how.argv, environ);
    _exit(127);
}

/* The command shares the intermediate's memory until its exec, which saves
   copying the runtime's page tables once more for every start; it makes
   system calls only, and never returns here. */
pid_t startChild(const CommandStart &how)
{
    pid_t pid = vfork();
    if (pid == 0)
        runCommand(how);
    return pid;
}

/* All signals stay blocked here, as the starter blocked them for the
   fork: nothing aimed at the runtime's process group ends this process
   before it has reported, and no handler of the runtime runs in it. */
void runIntermediate(const CommandStart &how, int report, bool adoptOrphans)
{
    /* Its own children must be waitable, whatever the runtime ignores. */
    setDefault(SIGCHLD);
    int keep[3] = { report, how.output, how.errorOutput };
    closeInheritedDescriptors(keep, 3);
#ifdef PR_SET_CHILD_SUBREAPER
    if (adoptOrphans)
        prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#else
    (void)adoptOrphans;
#endif
    pid_t command = startChild(how);
    writeWord(report, command < 0 ? -1 : int32_t(command));
    if (command < 0)
        _exit(1);
    if (how.output >= 0)
        close(how.output);
    if (how.errorOutput >= 0)
        close(how.errorOutput);
    int status;
    pid_t r;
    while ((r = waitpid(command, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r == command)
        writeWord(report, int32_t(status));
    /* What the command left behind, adopted here: reaped, and waited for
       so that none becomes the runtime's. */
    for (;;) {
        r = waitpid(-1, 0, 0);
        if (r < 0 && errno != EINTR)
            break;
    }
    _exit(0);
}

/* ------------------------------------------------------------------ */
/* In the starter                                                      */
/* ------------------------------------------------------------------ */

int aboveStandard(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = panelDupCloseOnExec(fd, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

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

bool makeCommandPipe(int fds[2])
{
    if (!panelPipeCloseOnExec(fds))
        return false;
    fds[0] = aboveStandard(fds[0]);
    fds[1] = aboveStandard(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0)
        return true;
    if (fds[0] >= 0)
        close(fds[0]);
    if (fds[1] >= 0)
        close(fds[1]);
    return false;
}

bool startCommand(const CommandStart &how, StartedCommand *started)
{
    int fds[2];
    if (!makeCommandPipe(fds))
        return false;
    const bool adoptOrphans = runtimeAdoptsOrphans();
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    pid_t middle = fork();
    if (middle == 0)
        runIntermediate(how, fds[1], adoptOrphans);
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &old, 0);
    close(fds[1]);
    if (middle < 0) {
        close(fds[0]);
        errno = forkError;
        return false;
    }
    started->middle = middle;
    started->report = fds[0];
    started->adoptsOrphans = adoptOrphans;
    return true;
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
        ssize_t n = read(fd, full ? rest : to, full ? sizeof rest : sizeof report->words - report->got);
        if (n > 0) {
            if (!full)
                report->got += size_t(n);
        } else if (n == 0) {
            report->closed = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return true;
        } else {
            report->closed = true;
        }
        if (reportHasStatus(*report) && !full)
            return true;
    }
    return false;
}

bool reapStartedChild(pid_t middle)
{
    for (;;) {
        int status;
        pid_t r = waitpid(middle, &status, WNOHANG);
        if (r == middle)
            return true;
        if (r == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}
