/*
 * plcshellrun: runs one shell command for libPlcShell and reports how it
 * ended. The component starts it for every command instead of forking the
 * runtime, whose copy would live as long as the command; see
 * commandhelper.h for what the two agree on.
 *
 *   runtime (PLC task or command worker)
 *     `- plcshellrun: all signals blocked (its own two are read through a
 *        signalfd), no descriptor but the report and end pipes; waits for
 *        the command by pid
 *          `- /bin/sh -c COMMAND (or /bin/nice -n 20 /bin/sh -c COMMAND):
 *             a session and process group of its own, every signal at its
 *             default, an empty signal mask
 *
 * The helper ends when its command has ended, or earlier when the
 * component lets go of the command (closes the report pipe): the command
 * then runs on under init. As a subreaper (-a) it stays until the last
 * process the command left behind has ended, and reaps them all, so that
 * none becomes the runtime's. Asked to end the command (the end signal),
 * it ends every process of the command's session, SIGTERM and SIGKILL
 * after the grace, and stays for that.
 *
 * C99; one thread; async-signal-safe calls only between vfork and exec.
 */
#define _GNU_SOURCE

#include "commandhelper.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static const char kShell[] = "/bin/sh";
static const char kNice[] = "/bin/nice";

/* ------------------------------------------------------------------ */
/* The report                                                          */
/* ------------------------------------------------------------------ */

static void report(int32_t word)
{
    panelWriteAll(PLCSHELL_HELPER_REPORT_FD, &word, sizeof word);
}

static int noCommand(int adopts, int err)
{
    plcshellReportNoCommand(PLCSHELL_HELPER_REPORT_FD, PLCSHELL_HELPER_END_FD, PLCSHELL_COMMAND_NOT_STARTED, err,
                            adopts);
    return 1;
}

/* ------------------------------------------------------------------ */
/* Signals                                                             */
/* ------------------------------------------------------------------ */

/* The helper's own signals stay blocked and are read where they wait:
   no handler runs, so no wake-up can be lost between a look at the
   children and the wait. Where the kernel has no signalfd (before Linux
   2.6.27), the helper looks every kPollMs instead. */
static const int kPollMs = 100;

static int openSignals(const sigset_t *own)
{
    int fd = signalfd(-1, own, SFD_NONBLOCK | SFD_CLOEXEC);
    return panelMoveUp(fd, PLCSHELL_HELPER_FIRST_FREE_FD);
}

/* Takes the pending signals; true when the end signal was among them. */
static int takeSignals(int fd, const sigset_t *own)
{
    int endAsked = 0;
    if (fd >= 0) {
        struct signalfd_siginfo info;
        while (read(fd, &info, sizeof info) == (ssize_t)sizeof info)
            endAsked |= info.ssi_signo == PLCSHELL_HELPER_END_SIGNAL;
        return endAsked;
    }
    const struct timespec none = { 0, 0 };
    int sig;
    while ((sig = sigtimedwait(own, 0, &none)) > 0)
        endAsked |= sig == PLCSHELL_HELPER_END_SIGNAL;
    return endAsked;
}

static void setDisposition(int sig, void (*handler)(int))
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, 0);
}

/* Sends `sig` to every process of the command's session, the command's
   own process group first (also where /proc is missing): what it put in a
   process group of its own (GNU timeout, a shell's jobs) is in the session
   too, daemons that made a session of their own are not. A session's
   number cannot be given to a new process while the session has members,
   so no stranger is hit. */
static void signalSession(pid_t session, int sig)
{
    kill(-session, sig);
    DIR *dir = opendir("/proc");
    if (!dir)
        return;
    struct dirent *e;
    while ((e = readdir(dir)) != 0) {
        char *end;
        long pid = strtol(e->d_name, &end, 10);
        if (*end || end == e->d_name || pid <= 0 || pid == getpid())
            continue;
        if (getsid((pid_t)pid) == session)
            kill((pid_t)pid, sig);
    }
    closedir(dir);
}

/* ------------------------------------------------------------------ */
/* The command                                                         */
/* ------------------------------------------------------------------ */

/* In the vfork child: the command in a session of its own, with every
   signal at its default and none blocked. A failed exec sends its errno
   through `failed` (close-on-exec: nothing arrives once exec succeeded). */
static void runCommand(const char *path, char *const argv[], int niced, int failed)
{
    setsid();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (sigaction(sig, 0, &old) == 0 && old.sa_handler != SIG_DFL) {
            struct sigaction dfl;
            memset(&dfl, 0, sizeof dfl);
            dfl.sa_handler = SIG_DFL;
            sigaction(sig, &dfl, 0);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, 0);
    int err = 0;
    /* /bin/nice runs the shell itself: it must be there too. */
    if (niced && access(kShell, X_OK) != 0)
        err = errno;
    if (!err) {
        execve(path, argv, environ);
        err = errno;
    }
    panelWriteAll(failed, &err, sizeof err);
    _exit(127);
}

/* Starts the command; its pid, or -1 with *err set. */
static pid_t startCommand(char *command, int niced, int *err)
{
    /* The shell's own name as system() gives it; nice is given its path. */
    char sh[] = "sh", binSh[] = "/bin/sh", dashC[] = "-c", nice[] = "/bin/nice", dashN[] = "-n",
         lowest[] = "20";
    char *plain[] = { sh, dashC, command, 0 };
    char *throughNice[] = { nice, dashN, lowest, binSh, dashC, command, 0 };
    int failed[2];
    /* Above the fixed descriptors. */
    if (!panelPipeAbove(failed, PLCSHELL_HELPER_FIRST_FREE_FD)) {
        *err = errno;
        return -1;
    }
    pid_t pid = vfork();
    if (pid == 0)
        runCommand(niced ? kNice : kShell, niced ? throughNice : plain, niced, failed[1]);
    *err = errno;
    close(failed[1]);
    if (pid < 0) {
        close(failed[0]);
        return -1;
    }
    int code = 0;
    const ssize_t n = panelRead(failed[0], &code, sizeof code);
    close(failed[0]);
    if (n != (ssize_t)sizeof code)
        return pid;
    panelWaitPid(pid, 0, 0);
    *err = code;
    return -1;
}

/* The helper holds none of the command's descriptors once it runs: an
   output pipe must close when the command and what it started close it. */
static void dropStandardDescriptors(void)
{
    int null = open("/dev/null", O_RDWR);
    if (null < 0)
        return;
    for (int fd = 0; fd < 3; ++fd) {
        if (fd != null)
            dup2(null, fd);
    }
    if (null > 2)
        close(null);
}

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

static int usage(void)
{
    static const char text[] = "usage: " PLCSHELL_HELPER_NAME " [-a] [-n] -- COMMAND\n"
                               "(started by libPlcShell.so.1 for each of its shell commands)\n";
    panelWriteAll(STDERR_FILENO, text, sizeof text - 1);
    return 2;
}

int main(int argc, char **argv)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, 0);

    int adopts = 0, niced = 0, i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        if (strcmp(argv[i], "-a") == 0)
            adopts = 1;
        else if (strcmp(argv[i], "-n") == 0)
            niced = 1;
        else
            return usage();
    }
    if (i != argc - 1 || fcntl(PLCSHELL_HELPER_REPORT_FD, F_GETFD) < 0)
        return usage();
    char *command = argv[i];

    panelMarkCloseOnExec(PLCSHELL_HELPER_REPORT_FD);
    panelMarkCloseOnExec(PLCSHELL_HELPER_END_FD);
    panelCloseFrom(PLCSHELL_HELPER_FIRST_FREE_FD);
    /* Its own children are waited for whatever the runtime ignored (an
       ignored SIGCHLD would reap them unseen); a report nobody reads any
       more does not end it. */
    setDisposition(SIGCHLD, SIG_DFL);
    setDisposition(SIGPIPE, SIG_IGN);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, SIGCHLD);
    sigaddset(&own, PLCSHELL_HELPER_END_SIGNAL);
    const int signals = openSignals(&own);
#ifdef PR_SET_CHILD_SUBREAPER
    if (adopts)
        prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
#endif

    int err = 0;
    const pid_t pid = startCommand(command, niced, &err);
    if (pid < 0)
        return noCommand(adopts, err);
    report((int32_t)pid);
    dropStandardDescriptors();

    int ended = 0, watched = 1, ending = 0, endAsked = 0;
    long long killAt = -1;
    for (;;) {
        endAsked |= takeSignals(signals, &own);
        if (endAsked && !ending) {
            ending = 1;
            signalSession(pid, SIGTERM);
            killAt = nowMs() + PLCSHELL_TERM_GRACE_MS;
        }
        if (killAt >= 0 && nowMs() >= killAt) {
            signalSession(pid, SIGKILL);
            killAt = -1;
        }
        int childrenLeft = 0;
        for (;;) {
            int status;
            pid_t r = panelWaitPid(-1, &status, WNOHANG);
            if (r == pid && !ended) {
                ended = 1;
                report((int32_t)status);
            }
            if (r > 0)
                continue;
            childrenLeft = r == 0;
            break;
        }
        if (killAt < 0) {
            /* Without -a, what the command leaves behind is init's. */
            if (adopts ? ended && !childrenLeft : ended || !watched)
                break;
        }
        struct pollfd fds[2];
        fds[0].fd = signals;
        fds[0].events = POLLIN;
        fds[1].fd = watched ? PLCSHELL_HELPER_REPORT_FD : -1;
        fds[1].events = 0;
        fds[0].revents = fds[1].revents = 0;
        int timeout = signals >= 0 ? -1 : kPollMs;
        if (killAt >= 0) {
            long long left = killAt - nowMs();
            if (timeout < 0 || left < timeout)
                timeout = left > 0 ? (int)left : 0;
        }
        poll(fds, 2, timeout);
        /* The reader of the report is gone: the component let go. */
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL))
            watched = 0;
    }
    plcshellAnnounceEnd(PLCSHELL_HELPER_END_FD, adopts);
    return 0;
}
