// The descriptor rules that every binary of the panel compiles in
// (common/descriptors.h), with the fallbacks for older kernels that the
// build machine's kernel never takes: each case runs in a child process
// whose system-call filter answers the newer call as an older kernel does
// (ENOSYS for a call it lacks, EINVAL for a flag it does not know), or
// takes /proc away, and checks that the fallback gives what the newer
// call gives. Each child also has its own signal handlers and timers for
// the calls that must go on after a signal.
#include "casename.h"
#include "descriptors.h"
#include "syscallfilter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ------------------------------------------------------------------
// Checks in the child: a failed one says why and ends it with status 1.
// ------------------------------------------------------------------

void check(bool ok, const std::string &what)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s (errno %d)\n", what.c_str(), errno);
    _exit(1);
}

bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) >= 0;
}

bool closeOnExec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC);
}

// A descriptor without the close-on-exec mark at `fd`.
void openAt(int fd)
{
    const int any = open("/dev/null", O_RDONLY);
    check(any >= 0 && dup2(any, fd) == fd, "open /dev/null at " + std::to_string(fd));
    if (any != fd)
        close(any);
}

// A pipe carries a byte from fds[1] to fds[0].
void checkCarries(const int fds[2])
{
    char c = 'x';
    check(write(fds[1], &c, 1) == 1, "write into the pipe");
    c = 0;
    check(read(fds[0], &c, 1) == 1 && c == 'x', "read from the pipe");
}

// The syscalls behind fcntl(), open() and opendir() here.
std::vector<long> fcntlCalls()
{
#ifdef SYS_fcntl64
    return {SYS_fcntl64};
#else
    return {SYS_fcntl};
#endif
}

std::vector<Refusal> noOpen()
{
    std::vector<Refusal> r = {refused(SYS_openat, ENOENT)};
#ifdef SYS_open
    r.push_back(refused(SYS_open, ENOENT));
#endif
    return r;
}

// ------------------------------------------------------------------
// Closing every descriptor from a number on
// ------------------------------------------------------------------


std::vector<Refusal> withoutCloseRange(std::vector<Refusal> more = {})
{
    more.push_back(refused(SYS_close_range, ENOSYS));
    return more;
}

const RefusalCase kCloseFromCases[] = {
    {"close_range", {}},
    {"the list in /proc when the kernel lacks close_range", withoutCloseRange()},
    {"up to the descriptor limit when /proc cannot be read either", withoutCloseRange(noOpen())},
};

class CloseFrom : public ::testing::TestWithParam<RefusalCase> {};

void closeFromInChild(const RefusalCase &c)
{
    // The list in /proc is read until it shows nothing to close: a
    // fallback that leaves a descriptor open fails here rather than hangs.
    alarm(10);
    // A limit as a board has it; the last fallback closes up to it.
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = 512;
    check(setrlimit(RLIMIT_NOFILE, &files) == 0, "lower the descriptor limit");
    const int first = 20;
    const int below = 19;
    const int above[] = {20, 21, 100, 511};
    openAt(below);
    for (int fd : above)
        openAt(fd);
    check(refuse(c.refusals), "refuse the system calls");
    panelCloseFrom(first);
    for (int fd : above)
        check(!isOpen(fd), std::to_string(fd) + " is still open");
    check(isOpen(below), std::to_string(below) + " was closed");
    check(isOpen(STDERR_FILENO), "standard error was closed");
    _exit(0);
}

TEST_P(CloseFrom, ClosesWhatIsAboveAndKeepsWhatIsBelow)
{
    SKIP_UNLESS_REFUSALS_WORK(GetParam());
    EXPECT_EXIT(closeFromInChild(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, CloseFrom, ::testing::ValuesIn(kCloseFromCases),
                         [](const auto &info) { return caseName(info.param.what); });

// ------------------------------------------------------------------
// Close-on-exec pipes and duplicates, and pipes kept off low numbers
// ------------------------------------------------------------------


// pipe2 with flags (the C library's pipe() may be pipe2 without flags).
Refusal noPipe2() { return refusedWith(SYS_pipe2, 1, O_CLOEXEC, ENOSYS); }

std::vector<Refusal> noDupCloseOnExec()
{
    std::vector<Refusal> r;
    for (long nr : fcntlCalls())
        r.push_back(refusedWith(nr, 1, F_DUPFD_CLOEXEC, EINVAL));
    return r;
}

std::vector<Refusal> both()
{
    std::vector<Refusal> r = noDupCloseOnExec();
    r.push_back(noPipe2());
    return r;
}

const RefusalCase kMarkedCases[] = {
    {"pipe2 and F_DUPFD_CLOEXEC", {}},
    {"pipe and the mark when the kernel lacks pipe2", {noPipe2()}},
    {"F_DUPFD and the mark when the kernel does not know F_DUPFD_CLOEXEC", noDupCloseOnExec()},
    {"a kernel with neither", both()},
};

class MarkedDescriptors : public ::testing::TestWithParam<RefusalCase> {};

void markedInChild(const RefusalCase &c)
{
    check(refuse(c.refusals), "refuse the system calls");
    int fds[2];
    check(panelPipeCloseOnExec(fds), "panelPipeCloseOnExec");
    check(closeOnExec(fds[0]) && closeOnExec(fds[1]), "a pipe end without the mark");
    checkCarries(fds);

    const int copy = panelDupCloseOnExec(fds[0], 40);
    check(copy >= 40 && closeOnExec(copy), "panelDupCloseOnExec gave " + std::to_string(copy));

    // The lowest number free, as in a process without standard input:
    // the pipe's ends go above it.
    close(fds[0]);
    close(fds[1]);
    close(copy);
    close(STDIN_FILENO);
    int above[2];
    check(panelPipeAbove(above, 30), "panelPipeAbove");
    check(above[0] >= 30 && above[1] >= 30,
          "ends at " + std::to_string(above[0]) + " and " + std::to_string(above[1]));
    check(closeOnExec(above[0]) && closeOnExec(above[1]), "an end above without the mark");
    check(!isOpen(STDIN_FILENO), "an end stayed at 0");
    checkCarries(above);
    _exit(0);
}

TEST_P(MarkedDescriptors, AreMarkedAndWhereAskedFor)
{
    SKIP_UNLESS_REFUSALS_WORK(GetParam());
    EXPECT_EXIT(markedInChild(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Fallbacks, MarkedDescriptors, ::testing::ValuesIn(kMarkedCases),
                         [](const auto &info) { return caseName(info.param.what); });

// ------------------------------------------------------------------
// Calls that go on after a signal
// ------------------------------------------------------------------

// A timer whose signal interrupts the call every millisecond (its handler
// is installed without SA_RESTART); on the kHandOverAt-th signal the
// handler does what lets the call finish.
volatile sig_atomic_t g_signals;
void (*volatile g_onSignal)();
const int kHandOverAt = 5;

void onTimer(int)
{
    if (++g_signals >= kHandOverAt && g_onSignal)
        g_onSignal();
}

void interruptEveryMillisecond()
{
    struct sigaction sa {};
    sa.sa_handler = onTimer;
    sigemptyset(&sa.sa_mask);
    check(sigaction(SIGALRM, &sa, nullptr) == 0, "sigaction");
    itimerval every{{0, 1000}, {0, 1000}};
    check(setitimer(ITIMER_REAL, &every, nullptr) == 0, "setitimer");
}

int g_fds[2];
pid_t g_child;
char g_drained[1 << 20];
size_t g_drainedLen;

struct AfterSignalCase {
    const char *what;
    std::function<void()> run;
};

PRINT_CASE_BY(AfterSignalCase, what)

const AfterSignalCase kAfterSignalCases[] = {
    {"a read waits for its data",
     [] {
         check(pipe(g_fds) == 0, "pipe");
         g_onSignal = [] {
             if (g_signals == kHandOverAt)
                 (void)!write(g_fds[1], "d", 1);
         };
         interruptEveryMillisecond();
         char c = 0;
         const ssize_t n = panelRead(g_fds[0], &c, 1);
         check(n == 1 && c == 'd', "panelRead gave " + std::to_string(n));
     }},
    {"a write of more than a pipe holds writes all of it",
     [] {
         check(pipe(g_fds) == 0, "pipe");
         panelSetNonBlocking(g_fds[0]);
         // The handler makes room as the reader would.
         g_onSignal = [] {
             const ssize_t n = read(g_fds[0], g_drained + g_drainedLen, sizeof g_drained - g_drainedLen);
             if (n > 0)
                 g_drainedLen += size_t(n);
         };
         std::vector<char> data(sizeof g_drained);
         for (size_t i = 0; i < data.size(); ++i)
             data[i] = char(i * 7 + i / 4096);
         interruptEveryMillisecond();
         panelWriteAll(g_fds[1], data.data(), data.size());
         close(g_fds[1]);
         itimerval off{};
         setitimer(ITIMER_REAL, &off, nullptr);
         ssize_t n;
         while ((n = panelRead(g_fds[0], g_drained + g_drainedLen, sizeof g_drained - g_drainedLen)) > 0
                || (n < 0 && errno == EAGAIN))
             if (n > 0)
                 g_drainedLen += size_t(n);
         check(g_drainedLen == data.size() && std::memcmp(g_drained, data.data(), data.size()) == 0,
               "the reader got " + std::to_string(g_drainedLen) + " bytes, not all of them in order");
     }},
    {"a wait waits for its child",
     [] {
         g_child = fork();
         if (g_child == 0) {
             // Gone with the case's child, also when the case fails.
             prctl(PR_SET_PDEATHSIG, SIGKILL);
             pause();
             _exit(0);
         }
         g_onSignal = [] {
             if (g_signals == kHandOverAt)
                 kill(g_child, SIGKILL);
         };
         interruptEveryMillisecond();
         int status = 0;
         const pid_t r = panelWaitPid(g_child, &status, 0);
         check(r == g_child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
               "panelWaitPid gave " + std::to_string(r));
     }},
};

class AfterSignal : public ::testing::TestWithParam<AfterSignalCase> {};

void afterSignalInChild(const AfterSignalCase &c)
{
    c.run();
    check(g_signals >= kHandOverAt, "only " + std::to_string(g_signals) + " signals came");
    _exit(0);
}

TEST_P(AfterSignal, TheCallGoesOn)
{
    EXPECT_EXIT(afterSignalInChild(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Calls, AfterSignal, ::testing::ValuesIn(kAfterSignalCases),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
