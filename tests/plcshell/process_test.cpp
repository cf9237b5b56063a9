// Shell commands in the process conditions a real PLC runtime may set up
// (signals ignored or handled, PID 1, a child subreaper, the process being
// the QWS server with the server's own signal handlers), and commands
// that reach beyond their own process (`kill 0`, daemons, standard
// input, many stopped commands and daemons left by earlier commands). Each
// row runs one command in the background and through sysexecute, and
// checks what the IEC program sees (done, lines, status), that the runtime
// is left without zombies and stray descriptors, and that the next command
// works.
#include "casename.h"
#include "fixture.h"
#include "qwsserver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <set>

namespace {

enum class Runtime { Plain, IgnoresSigpipe, IgnoresSigchld, ReapsInHandler, Subreaper, Pid1, QwsServer };

// What earlier commands left running before the row's own: silent
// commands stopped the manual's way (emptying COMMAND), or daemons whose
// output is redirected, as the manual advises.
enum class Leftovers { None, StoppedSilent, Daemons };
const int kLeftovers = 33;   // more than the component has records

// {D} in a background command and {S} in a sysexecute command name files
// into which the command writes the pid of a process to watch.
struct Row {
    const char *what;
    Runtime runtime;
    std::string command;                 // {D} is replaced by the pid file
    std::vector<std::string> lines;
    std::string sysCommand;              // through sysexecute
    int32_t status;
    bool stopAfterFirstLine = false;     // the pid in {D} must then end
    bool leavesProcess = false;          // the pid in {D} must run on
    bool runtimeInputPresent = false;    // the runtime's standard input holds data
    Leftovers leftovers = Leftovers::None;
};

PRINT_CASE_BY(Row, what)

const std::string kDaemon = "sh -c 'echo $$ > {D}; sleep 0.5; while :; do echo d; sleep 0.05; done'";

const Row kRows[] = {
    {"runtime ignores SIGPIPE", Runtime::IgnoresSigpipe,
     "echo $$ > {D}; while :; do echo tick; sleep 0.01; done", {"tick\n"},
     "kill -PIPE $$", SIGPIPE, true},
    {"runtime is the QWS server", Runtime::QwsServer, "echo $$ > {D}; while :; do echo tick; sleep 0.01; done",
     {"tick\n"}, "kill -PIPE $$", SIGPIPE, true},
    {"runtime ignores SIGCHLD", Runtime::IgnoresSigchld, "echo one; exit 3", {"one\n"}, "exit 3", 3 << 8},
    {"runtime reaps from a SIGCHLD handler", Runtime::ReapsInHandler, "echo one; exit 3", {"one\n"}, "exit 5",
     5 << 8},
    {"runtime is a child subreaper", Runtime::Subreaper, "(sleep 0.3; echo late) & echo early", {"early\n"},
     "(sleep 0.3 &); exit 2", 2 << 8},
    {"runtime is PID 1", Runtime::Pid1, "(sleep 0.3; echo late) & echo early", {"early\n"},
     "(sleep 0.3 &); exit 2", 2 << 8},
    {"a script with trap 'kill 0' EXIT", Runtime::Plain, "trap 'kill 0' EXIT; echo one", {"one\n"},
     "trap 'kill 0' EXIT; true", SIGTERM},
    {"daemon &", Runtime::Plain, kDaemon + " & echo started", {"started\n"}, "sleep 100 & echo $! > {S}; exit 4", 4 << 8,
     false, true},
    {"daemon & under a child subreaper", Runtime::Subreaper, kDaemon + " & echo started", {"started\n"},
     "sleep 100 & echo $! > {S}; exit 4", 4 << 8, false, true},
    {"nohup x &", Runtime::Plain, "nohup " + kDaemon + " & echo started", {"started\n"}, "true", 0, false,
     true},
    {"(sleep 100 &)", Runtime::Plain, "(sleep 100 & echo $! > {D}); echo after", {"after\n"},
     "(sleep 100 & echo $! > {S})", 0, false, true},
    {"a command reading standard input", Runtime::Plain, "read x; echo \"got[$x]\"", {"got[]\n"},
     "exit 6", 6 << 8, false, false, true},
    {"33 silent commands stopped before, the runtime being the QWS server", Runtime::QwsServer, "echo one; exit 3",
     {"one\n"}, "exit 3", 3 << 8, false, false, false, Leftovers::StoppedSilent},
    {"33 daemons left by earlier commands under a child subreaper", Runtime::Subreaper, "echo one; exit 3",
     {"one\n"}, "(sleep 0.3 &); exit 2", 2 << 8, false, false, false, Leftovers::Daemons},
};

void reapAll(int)
{
    int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    errno = saved;
}

// The signals whose handlers the QWS server installs, which stay when it goes.
const int kServerSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD};

// The runtime's process conditions, undone when it goes.
class RuntimeConditions {
public:
    explicit RuntimeConditions(Runtime r) : r_(r)
    {
        if (r == Runtime::QwsServer) {
            for (size_t i = 0; i < std::size(kServerSignals); ++i)
                sigaction(kServerSignals[i], nullptr, &savedServer_[i]);
            // As the runtime host makes its process the server (plcruntime -q).
            server_ = std::make_unique<plcrt::QwsServer>(argc_, argv_);
        }
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        switch (r) {
        case Runtime::IgnoresSigpipe:
            sa.sa_handler = SIG_IGN;
            sigaction(SIGPIPE, &sa, &saved_);
            break;
        case Runtime::IgnoresSigchld:
            sa.sa_handler = SIG_IGN;
            sigaction(SIGCHLD, &sa, &saved_);
            break;
        case Runtime::ReapsInHandler:
            sa.sa_handler = reapAll;
            sa.sa_flags = SA_RESTART;
            sigaction(SIGCHLD, &sa, &saved_);
            break;
        case Runtime::Subreaper:
            prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
            break;
        default:
            break;
        }
    }
    ~RuntimeConditions()
    {
        if (server_) {
            server_.reset();
            for (size_t i = 0; i < std::size(kServerSignals); ++i)
                sigaction(kServerSignals[i], &savedServer_[i], nullptr);
        }
        switch (r_) {
        case Runtime::IgnoresSigpipe:
            sigaction(SIGPIPE, &saved_, nullptr);
            break;
        case Runtime::IgnoresSigchld:
        case Runtime::ReapsInHandler:
            sigaction(SIGCHLD, &saved_, nullptr);
            break;
        case Runtime::Subreaper:
            prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
            break;
        default:
            break;
        }
    }

private:
    Runtime r_;
    struct sigaction saved_ {};
    struct sigaction savedServer_[std::size(kServerSignals)] {};
    char name_[16] = "plcruntime";
    char *argv_[2] = {name_, nullptr};
    int argc_ = 1;
    std::unique_ptr<plcrt::QwsServer> server_;
};

// The runtime's standard input replaced by a pipe that holds a line.
class RuntimeInput {
public:
    RuntimeInput()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        saved_ = dup(STDIN_FILENO);
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        writer_ = fds[1];
        (void)!write(writer_, kLine, std::strlen(kLine));
    }
    ~RuntimeInput()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDIN_FILENO);
            close(saved_);
        }
        if (writer_ >= 0)
            close(writer_);
    }
    std::string left() const
    {
        char buffer[64] = {};
        fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer - 1);
        return n > 0 ? std::string(buffer, size_t(n)) : std::string();
    }
    static constexpr const char *kLine = "the runtime's own input\n";

private:
    int saved_ = -1;
    int writer_ = -1;
};

std::string replaced(std::string text, const std::string &mark, const std::string &pidFile)
{
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
        text.replace(at, mark.size(), pidFile);
    return text;
}

std::set<int> zombies()
{
    std::set<int> z;
    for (const auto &[pid, state] : childProcesses())
        if (state == 'Z')
            z.insert(pid);
    return z;
}

// qemu-arm, which runs the ARM build's tests, refuses PR_SET_CHILD_SUBREAPER:
// then the runtime cannot be a subreaper, and as PID 1 nothing can keep
// the orphans of commands from coming back to it.
bool subreaperWorks()
{
    pid_t pid = fork();
    if (pid == 0) {
        int on = 0;
        _exit(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0 && prctl(PR_GET_CHILD_SUBREAPER, &on, 0, 0, 0) == 0
                      && on ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool unshareWorks()
{
    return std::system("unshare -p -f --mount-proc true >/dev/null 2>&1") == 0;
}

// Processes a row left running, ended however the row ends.
struct Running {
    std::vector<pid_t> pids;
    ~Running()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
    }
};

class Conditions : public ComponentTest, public ::testing::WithParamInterface<Row> {
protected:
    void runRow(const Row &row);
    void leaveBehind(Leftovers kind, Running &running);
};

// Earlier commands, one after the other through SYSEXECUTE3 (no start
// delay), that leave a process running; its pid in `running`.
void Conditions::leaveBehind(Leftovers kind, Running &running)
{
    for (int i = 0; i < kLeftovers; ++i) {
        SCOPED_TRACE("leftover " + std::to_string(i));
        const std::string pidFile = path("left" + std::to_string(i)).string();
        plcrt::StatusCommandBlock block(rt());
        if (kind == Leftovers::StoppedSilent) {
            // Silent for good (GNU tail -f would notice its closed output).
            block.setCommand("echo $$ > " + pidFile + "; echo up; exec sleep 600");
            ASSERT_TRUE(waitFor([&] { block.execute(); return block.line() == "up\n"; }, 30s)) << "started";
            block.clearCommand();
        } else {
            block.setCommand("sleep 600 >/dev/null 2>&1 & echo $! > " + pidFile);
        }
        ASSERT_TRUE(plcrt::runToDone(block, 30s)) << "done";
        ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0; }, 10s));
        running.pids.push_back(pidIn(pidFile));
    }
    for (pid_t pid : running.pids)
        EXPECT_TRUE(alive(pid)) << "what a command left runs on";
}

void Conditions::runRow(const Row &row)
{
    RuntimeConditions conditions(row.runtime);
    std::unique_ptr<RuntimeInput> input;
    if (row.runtimeInputPresent)
        input = std::make_unique<RuntimeInput>();
    ASSERT_NO_FATAL_FAILURE(startRunningApp());
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::map<int, std::string> before = openDescriptors();
    Running leftovers;
    if (row.leftovers != Leftovers::None) {
        ASSERT_NO_FATAL_FAILURE(leaveBehind(row.leftovers, leftovers));
    }

    // In the background.
    const std::string pidFile = path("pid").string();
    plcrt::CommandBlock block(rt());
    block.setCommand(replaced(row.command, "{D}", pidFile));
    std::vector<std::string> lines;
    if (row.stopAfterFirstLine) {
        ASSERT_TRUE(executeUntilALine(block, lines, 30s));
        block.clearCommand();
    }
    auto rest = plcrt::runToDone(block, 20s);
    ASSERT_TRUE(rest) << "done";
    lines.insert(lines.end(), rest->begin(), rest->end());
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(block.slot(), 0);

    pid_t left = 0;
    if (row.stopAfterFirstLine || row.leavesProcess) {
        ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0; }, 10s));
        left = pidIn(pidFile);
    }
    if (row.stopAfterFirstLine) {
        // Not killed: it ends at its next write to the closed output.
        EXPECT_TRUE(waitFor([&] { return !alive(left); }, 10s)) << "the stopped command ended";
    }
    if (row.leavesProcess) {
        // What the command left running is neither waited for nor killed,
        // not even by a broken pipe while it goes on writing.
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(alive(left)) << "the process left behind still runs";
        kill(left, SIGTERM);
        EXPECT_TRUE(waitFor([&] { return !alive(left); }, 10s));
    }

    // Through sysexecute, in this task.
    auto started = std::chrono::steady_clock::now();
    const std::string sysPidFile = path("syspid").string();
    EXPECT_EQ(rt().sysexecute(replaced(row.sysCommand, "{S}", sysPidFile)), row.status) << row.sysCommand;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "sysexecute returns when its shell ends";
    if (row.sysCommand.find("{S}") != std::string::npos) {
        ASSERT_TRUE(waitFor([&] { return pidIn(sysPidFile) > 0; }, 10s));
        EXPECT_TRUE(alive(pidIn(sysPidFile)));
        kill(pidIn(sysPidFile), SIGTERM);
    }

    for (pid_t pid : leftovers.pids)
        kill(pid, SIGTERM);
    for (pid_t pid : leftovers.pids)
        EXPECT_TRUE(waitFor([&] { return !alive(pid); }, 10s));

    // Nothing left: no zombie beyond the worker's next passes (a helper
    // that has just ended, here on the kill above, is the runtime's zombie
    // until the worker reaps it by its pid), and once what the commands
    // left behind has ended, no child and no descriptor of theirs.
    EXPECT_TRUE(waitFor([] { return zombies().empty(); }, 10s)) << "zombies: " << zombies().size();
    EXPECT_TRUE(waitFor([&] { return childProcesses().empty(); }, 10s))
        << "children left: " << childProcesses().size();
    EXPECT_TRUE(waitFor([&] { return openDescriptors() == before; }, 10s))
        << "descriptors: " << openDescriptors().size() << " instead of " << before.size();
    if (input) {
        EXPECT_EQ(input->left(), RuntimeInput::kLine) << "the runtime's own input is untouched";
    }

    // The next command works, in the background and through sysexecute.
    plcrt::CommandBlock next(rt());
    next.setCommand("echo next");
    EXPECT_EQ(plcrt::runToDone(next, 20s), std::vector<std::string>{"next\n"});
    EXPECT_EQ(rt().sysexecute("exit 7"), 7 << 8);
    EXPECT_TRUE(waitFor([] { return zombies().empty(); }, 10s)) << "zombies: " << zombies().size();
}

TEST_P(Conditions, CommandsEndCleanlyAndLeaveTheRuntimeIntact)
{
    const Row &row = GetParam();
    if ((row.runtime == Runtime::Pid1 || row.runtime == Runtime::Subreaper) && !getenv("PLCSHELL_AS_PID1")
        && !subreaperWorks())
        GTEST_SKIP() << "PR_SET_CHILD_SUBREAPER does not work here";
    if (row.runtime != Runtime::Pid1) {
        runRow(row);
        return;
    }
    if (getenv("PLCSHELL_AS_PID1")) {
        ASSERT_EQ(getpid(), 1);
        runRow(row);
        return;
    }
    // This very test again, as PID 1 of a PID namespace of its own.
    if (!unshareWorks())
        GTEST_SKIP() << "unshare -p -f --mount-proc does not work here";
    const fs::path log = path("pid1.log");
    const Rerun rerun = rerunCurrentTest("PLCSHELL_AS_PID1", "unshare -p -f --mount-proc", log);
    if (rerun == Rerun::CannotRun)
        GTEST_SKIP() << "this test program cannot run in a PID namespace here";
    EXPECT_EQ(rerun, Rerun::Passed) << readFile(log.string());
}

INSTANTIATE_TEST_SUITE_P(Rows, Conditions, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
