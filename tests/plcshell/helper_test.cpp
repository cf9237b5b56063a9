// The command helper plcshellrun on its own, started as the component
// starts it (every signal blocked; the command's standard descriptors at
// 0 to 2, the report pipe at 3, the end pipe at 4) but without the
// component or the runtime host: what it reports, what the command is
// given, the end signal, letting go and adopting what the command leaves.
#include "casename.h"
#include "commandhelper.h"
#include "procstate.h"
#include "syscallfilter.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

const char kHelper[] = PLCSHELL_HELPER;

// A started helper and the test's ends of its pipes.
struct Helper {
    pid_t pid = -1;
    int report = -1;    // read end of its report pipe
    int ends = -1;      // read end of the end pipe
    int output = -1;    // read end of the command's standard output

    ~Helper()
    {
        panelCloseFd(&report);
        panelCloseFd(&ends);
        panelCloseFd(&output);
        if (pid > 0) {
            kill(pid, SIGKILL);
            panelWaitPid(pid, nullptr, 0);
        }
    }

    // Exit status of the helper (waits for it).
    int exitStatus()
    {
        int status = -1;
        panelWaitPid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

// Starts the helper with `options` before "--" and `command` after it.
// Without a report pipe when `withReport` is false; `refusals` are
// refused to the helper and its command.
void startHelper(Helper &h, const std::vector<std::string> &options, const std::string &command,
                 bool withReport = true, const std::vector<Refusal> &refusals = {})
{
    int report[2], ends[2], output[2];
    ASSERT_TRUE(panelPipeAbove(report, 10) && panelPipeAbove(ends, 10) && panelPipeAbove(output, 10));
    std::vector<std::string> args = {kHelper};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("--");
    args.push_back(command);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &old);
    h.pid = fork();
    if (h.pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        if (withReport)
            dup2(report[1], PLCSHELL_HELPER_REPORT_FD);
        else
            close(PLCSHELL_HELPER_REPORT_FD);
        dup2(ends[1], PLCSHELL_HELPER_END_FD);
        if (!refuse(refusals))
            _exit(125);
        execv(kHelper, argv.data());
        _exit(126);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(report[1]);
    close(ends[1]);
    close(output[1]);
    h.report = report[0];
    h.ends = ends[0];
    h.output = output[0];
    ASSERT_GT(h.pid, 0);
}

// The next report word (false at the end of the pipe).
bool reportWord(Helper &h, int32_t *word)
{
    size_t got = 0;
    while (got < sizeof *word) {
        const ssize_t n = panelRead(h.report, reinterpret_cast<char *>(word) + got, sizeof *word - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// The record the helper writes into the end pipe as it ends.
PlcShellHelperEnd endRecord(Helper &h)
{
    PlcShellHelperEnd end{-1, -1};
    EXPECT_EQ(panelRead(h.ends, &end, sizeof end), ssize_t(sizeof end));
    return end;
}

// All the command wrote on its standard output, up to its end.
std::string output(Helper &h)
{
    std::string all;
    char buffer[512];
    ssize_t n;
    while ((n = panelRead(h.output, buffer, sizeof buffer)) > 0)
        all.append(buffer, size_t(n));
    return all;
}

// The first line of the command's output (waits for it).
std::string firstLine(Helper &h)
{
    std::string line;
    char c;
    while (panelRead(h.output, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST(Helper, ReportsTheCommandsPidAndStatusAndAnnouncesItsEnd)
{
    Helper h;
    startHelper(h, {}, "echo $$; exit 3");
    int32_t pid = 0, status = 0;
    ASSERT_TRUE(reportWord(h, &pid));
    ASSERT_TRUE(reportWord(h, &status));
    EXPECT_EQ(output(h), std::to_string(pid) + "\n");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    int32_t more;
    EXPECT_FALSE(reportWord(h, &more));
    const pid_t helper = h.pid;
    const PlcShellHelperEnd end = endRecord(h);
    EXPECT_EQ(end.pid, helper);
    EXPECT_EQ(end.adopts, 0);
    const int exit = h.exitStatus();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
}

// What the command is given: a session of its own, no signal blocked or
// ignored (the helper blocks all and ignores SIGPIPE), only the standard
// descriptors, and the lowest priority with -n.
struct GivenCase {
    const char *what;
    std::vector<std::string> options;
    const char *nice;
};

PRINT_CASE_BY(GivenCase, what)

const GivenCase kGivenCases[] = {
    {"the shell", {}, "0"},
    {"the shell through nice with -n", {"-n"}, "19"},
    {"the shell as a subreaper's command with -a", {"-a"}, "0"},
};

class CommandIsGiven : public ::testing::TestWithParam<GivenCase> {};

TEST_P(CommandIsGiven, ASessionNoSignalsNoDescriptorsAndItsPriority)
{
    Helper h;
    // Fields 6 and 19 of the stat file: the session and the nice value.
    // The shell reads its own signal masks (a child could see those it
    // blocks while it forks); ls sees its descriptors while it waits.
    startHelper(h, GetParam().options,
                "echo $$; cut -d' ' -f6,19 /proc/$$/stat; "
                "while read -r l; do case $l in SigBlk*|SigIgn*) echo \"$l\";; esac; done </proc/$$/status; "
                "ls -m /proc/$$/fd");
    int32_t pid = 0, status = 0;
    ASSERT_TRUE(reportWord(h, &pid));
    std::istringstream lines(output(h));
    ASSERT_TRUE(reportWord(h, &status));
    EXPECT_EQ(status, 0);
    std::string shell, session, nice, blocked, ignored, fds;
    lines >> shell >> session >> nice;
    std::getline(lines >> std::ws, blocked);
    std::getline(lines, ignored);
    std::getline(lines, fds);
    EXPECT_EQ(shell, std::to_string(pid));
    EXPECT_EQ(session, shell);
    EXPECT_EQ(nice, GetParam().nice);
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");
    EXPECT_EQ(ignored, "SigIgn:\t0000000000000000");
    EXPECT_EQ(fds, "0, 1, 2");
    EXPECT_EQ(endRecord(h).adopts, GetParam().options == std::vector<std::string>{"-a"} ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandIsGiven, ::testing::ValuesIn(kGivenCases),
                         [](const auto &info) { return caseName(info.param.what); });

// The helper reads its signals through a signalfd, or where the kernel
// has none (before Linux 2.6.27) looks for them every so often.
std::vector<Refusal> noSignalfd()
{
    std::vector<Refusal> r = {refused(SYS_signalfd4, ENOSYS)};
#ifdef SYS_signalfd
    r.push_back(refused(SYS_signalfd, ENOSYS));
#endif
    return r;
}

const RefusalCase kSignalsCases[] = {
    {"through a signalfd", {}},
    {"without signalfd", noSignalfd()},
};

class EndSignal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EndSignal, EndsTheCommandsSessionButNotADaemon)
{
    SKIP_UNLESS_REFUSALS_WORK(GetParam());
    Helper h;
    // GNU timeout puts itself in a process group of its own, which stays
    // in the session; setsid makes a daemon that is not. Each pid is
    // written once the process is there.
    startHelper(h, {},
                "own() { until [ \"$(cut -d' ' -f$2 /proc/$1/stat)\" = $1 ]; do :; done; echo $1; }; "
                "timeout 30 sleep 30 & own $! 5; setsid sleep 30 & own $! 6; wait",
                true, GetParam().refusals);
    int32_t pid = 0, status = 0;
    ASSERT_TRUE(reportWord(h, &pid));
    const pid_t job = std::stoi(firstLine(h));
    const pid_t daemon = std::stoi(firstLine(h));
    kill(h.pid, PLCSHELL_HELPER_END_SIGNAL);
    ASSERT_TRUE(reportWord(h, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    endRecord(h);
    h.exitStatus();
    EXPECT_FALSE(alive(job));
    EXPECT_TRUE(alive(daemon));
    kill(daemon, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, ::testing::ValuesIn(kSignalsCases),
                         [](const auto &info) { return caseName(info.param.what); });

TEST(Helper, LeavesWhenLetGoAndTheCommandRunsOn)
{
    Helper h;
    startHelper(h, {}, "sleep 30");
    int32_t pid = 0;
    ASSERT_TRUE(reportWord(h, &pid));
    panelCloseFd(&h.report);
    EXPECT_EQ(endRecord(h).adopts, 0);
    const int exit = h.exitStatus();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0) << exit;
    EXPECT_TRUE(alive(pid));
    kill(-pid, SIGKILL);
}

TEST(Helper, AsSubreaperStaysForWhatTheCommandLeaves)
{
    if (prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0) != 0)
        GTEST_SKIP() << "PR_SET_CHILD_SUBREAPER does not work here";
    Helper h;
    // The shell ends at once; the sleep it leaves becomes the helper's.
    startHelper(h, {"-a"}, "(sleep 0.2 & echo $!)");
    int32_t pid = 0, status = 0;
    ASSERT_TRUE(reportWord(h, &pid));
    const pid_t orphan = std::stoi(firstLine(h));
    ASSERT_TRUE(reportWord(h, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(endRecord(h).adopts, 1);
    EXPECT_FALSE(alive(orphan));
    h.exitStatus();
}

// Started other than as the component starts it: the usage, status 2.
struct MisuseCase {
    const char *what;
    std::vector<std::string> options;
    bool withReport;
};

PRINT_CASE_BY(MisuseCase, what)

const MisuseCase kMisuseCases[] = {
    {"an unknown option", {"-x"}, true},
    {"without its report descriptor", {}, false},
};

class Misuse : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(Misuse, EndsWithStatus2AndRunsNothing)
{
    Helper h;
    startHelper(h, GetParam().options, "echo ran", GetParam().withReport);
    EXPECT_EQ(output(h), "");
    const int exit = h.exitStatus();
    EXPECT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 2) << exit;
}

INSTANTIATE_TEST_SUITE_P(Starts, Misuse, ::testing::ValuesIn(kMisuseCases),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
