// SYSEXECUTE3, the background command block that reports the command's
// status, bounds its time and can end it: status words, time limits,
// aborts, standard error, commands that cannot start, waiting for one of
// the slots it shares with SYSEXECUTE2, application stops, copies and
// moved instances, and what is due to a command when the library is
// unloaded.
#include "casename.h"
#include "componentclock.h"
#include "fixture.h"
#include "startfaults.h"

#include <signal.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

struct Row {
    const char *what;
    std::string command;                 // {D}: a file for the pid of a process to watch
    std::vector<std::string> lines;
    int32_t status;
    bool timedOut = false;
    int32_t timeout = 0;                 // ms
    bool errorLines = false;
    bool abortAfterFirstLine = false;
    bool startFails = false;
    enum { None, Ends, RunsOn } watched = None;   // what becomes of the process in {D}
    bool anyNumberOfLines = false;       // every line is lines[0], how many is open
    bool abortAtStart = false;           // ABORT as soon as the command's process is made
    const char *notExecutable = nullptr; // a program of the system that cannot be executed here
};

PRINT_CASE_BY(Row, what)

const Row kRows[] = {
    {"exit code 0", "echo out", {"out\n"}, 0},
    {"exit code 1", "echo out; exit 1", {"out\n"}, 1},
    {"exit code 3", "exit 3", {}, 3},
    {"exit code 255", "echo out; exit 255", {"out\n"}, 255},
    {"ended by a signal", "echo out; kill -KILL $$", {"out\n"}, 128 + SIGKILL},
    {"time limit not hit", "echo a; sleep 0.2; echo b", {"a\n", "b\n"}, 0, false, 10000},
    {"time limit hit", "echo a; sleep 30; echo b", {"a\n"}, 128 + SIGTERM, true, 700},
    {"time limit hit, SIGTERM ignored: killed after the grace", "trap '' TERM; echo a; sleep 30; echo b", {"a\n"},
     128 + SIGKILL, true, 700},
    {"time limit ends the command's own background process", "sleep 30 & echo $! > {D}; echo a; wait", {"a\n"},
     128 + SIGTERM, true, 700, false, false, false, Row::Ends},
    {"time limit ends what the command put in a process group of its own",
     "echo a; timeout 20 sh -c 'echo $$ > {D}; exec sleep 20'; echo b", {"a\n"}, 128 + SIGTERM, true, 700, false,
     false, false, Row::Ends},
    {"time limit spares a daemon in a session of its own",
     "setsid sh -c 'echo $$ > {D}; exec sleep 30' & echo a; sleep 30", {"a\n"}, 128 + SIGTERM, true, 700, false,
     false, false, Row::RunsOn},
    {"time limit hit while the output floods: what waits in the pipe is dropped", "yes flood", {"flood\n"},
     128 + SIGTERM, true, 700, false, false, false, Row::None, true},
    {"abort while running", "echo a; sleep 30; echo b", {"a\n"}, 128 + SIGTERM, false, 0, false, true},
    {"standard error off", "echo out; echo err >&2; echo out2", {"out\n", "out2\n"}, 0},
    {"standard error on", "echo out; echo err >&2; echo out2", {"out\n", "err\n", "out2\n"}, 0, false, 0, true},
    {"a command that cannot be found", "/nonexistent/program", {}, 127},
    {"a NUL inside a line is left out", "printf 'ab\\0cd\\n'", {"abcd\n"}, 0},
    {"a line that starts with a NUL", "printf '\\0ab\\n\\0\\0\\n'; echo c", {"ab\n", "\n", "c\n"}, 0},
    {"a line of 253 characters: its line end comes alone",
     "head -c 253 /dev/zero | tr '\\0' a; echo", {std::string(253, 'a'), "\n"}, 0},
    {"no process can be made", "echo never", {}, -1, false, 0, false, false, true},
    {"abort right after the start", "sleep 30", {}, 128 + SIGTERM, false, 0, false, false, false, Row::None,
     false, true},
    {"/bin/nice cannot be executed", "echo never", {}, -1, false, 0, false, false, false, Row::None, false,
     false, "/bin/nice"},
    {"/bin/sh cannot be executed", "echo never", {}, -1, false, 0, false, false, false, Row::None, false,
     false, "/bin/sh"},
};

// The rows with a program that cannot be executed run again in a mount
// namespace of their own, where a file without execute permission is
// mounted over the program.
const char kNotExecutableMarker[] = "PLCSHELL_PROGRAM_NOT_EXECUTABLE";

std::string mountNamespace()
{
    return geteuid() == 0 ? "unshare -m" : "unshare -r -m";
}

class StatusBlock : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startRunningApp());
        settle();
    }

    // The block executed until its first line, which is returned.
    std::string firstLine(plcrt::StatusCommandBlock &block)
    {
        std::string line;
        waitFor([&] {
            block.execute();
            line = block.line();
            return !line.empty() || block.done();
        }, 30s);
        return line;
    }

    std::string gate(const std::string &name) const
    {
        // Quoted: case names with blanks name the gates.
        return "while [ -d '" + root_.string() + "' ] && [ ! -e '" + path(name).string() +
               "' ]; do sleep 0.02; done";
    }
    void open(const std::string &name) const { std::ofstream(path(name)).put('x'); }
};

class Rows : public StatusBlock, public ::testing::WithParamInterface<Row> {};

TEST_P(Rows, TheStatusTellsHowTheCommandEnded)
{
    const Row &row = GetParam();
    const bool here = getenv(kNotExecutableMarker) != nullptr;
    if (row.notExecutable && !here) {
        if (std::system((mountNamespace() + " true >/dev/null 2>&1").c_str()) != 0)
            GTEST_SKIP() << mountNamespace() << " does not work here";
        // The emulator's helper launcher is a shell script itself.
        if (std::string(PLCSHELL_TEST_EMULATOR) != "" && std::string(row.notExecutable) == "/bin/sh")
            GTEST_SKIP() << "the helper is launched through /bin/sh under the emulator";
        const fs::path blocker = path("not-executable");
        std::ofstream(blocker) << "#!/bin/true\n";
        fs::permissions(blocker, fs::perms::owner_read | fs::perms::owner_write);
        const std::string wrapper = mountNamespace() + " sh -c 'mount --bind \"$0\" " + row.notExecutable +
                                    " && exec \"$@\"' '" + blocker.string() + "'";
        const fs::path log = path("not-executable.log");
        EXPECT_EQ(rerunCurrentTest(kNotExecutableMarker, wrapper, log), Rerun::Passed) << readFile(log.string());
        return;
    }
    const std::map<int, std::string> before = openDescriptors();
    std::string command = row.command;
    const std::string pidFile = path("pid").string();
    for (size_t at; (at = command.find("{D}")) != std::string::npos;)
        command.replace(at, 3, pidFile);

    plcrt::StatusCommandBlock block(rt());
    block.setCommand(command);
    block.setTimeout(row.timeout);
    block.setErrorLines(row.errorLines);
    g_startsFail = row.startFails;
    const auto started = Clock::now();
    std::vector<std::string> lines;
    if (row.abortAfterFirstLine) {
        lines.push_back(firstLine(block));
        block.setAbort(true);
    }
    if (row.abortAtStart) {
        const int starts = g_starts.load();
        ASSERT_TRUE(waitFor([&] { block.execute(); return g_starts.load() > starts; }, 30s));
        block.setAbort(true);
    }
    auto rest = plcrt::runToDone(block, 30s);
    const auto took = Clock::now() - started;
    g_startsFail = false;
    ASSERT_TRUE(rest) << "done";
    lines.insert(lines.end(), rest->begin(), rest->end());
    if (row.anyNumberOfLines) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.lines.at(0)), std::ptrdiff_t(lines.size()));
        EXPECT_LT(took, std::chrono::milliseconds(row.timeout) + 5s) << "DONE soon after the time limit";
    } else {
        EXPECT_EQ(lines, row.lines);
    }
    EXPECT_EQ(block.status(), row.status);
    EXPECT_EQ(block.timedOut(), row.timedOut);
    EXPECT_EQ(block.slot(), 0);
    if (row.timeout && row.timedOut) {
        EXPECT_GE(took, std::chrono::milliseconds(row.timeout));
    }
    EXPECT_LT(took, 20s) << "the command did not run to its end";

    if (row.watched != Row::None) {
        ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0; }, 10s));
        const pid_t watched = pidIn(pidFile);
        if (row.watched == Row::Ends) {
            EXPECT_TRUE(waitFor([&] { return !alive(watched); }, 10s)) << "ended with the command's group";
        } else {
            std::this_thread::sleep_for(1s);
            EXPECT_TRUE(alive(watched)) << "the daemon runs on";
            kill(watched, SIGTERM);
            EXPECT_TRUE(waitFor([&] { return !alive(watched); }, 10s));
        }
    }
    EXPECT_TRUE(waitFor([&] { return childProcesses().empty(); }, 10s)) << childProcesses().size() << " children";
    EXPECT_TRUE(waitFor([&] { return openDescriptors() == before; }, 10s));
    if (row.notExecutable) {
        // sysexecute runs its command without nice.
        const bool shell = std::string(row.notExecutable) == "/bin/sh";
        EXPECT_EQ(rt().sysexecute("exit 3"), shell ? -1 : 3 << 8);
        return;
    }

    // The next command works, and STATUS and TIMEDOUT are its own.
    block.setAbort(false);
    block.setTimeout(10000);
    block.setCommand("echo next; exit 2");
    EXPECT_EQ(plcrt::runToDone(block, 30s), std::vector<std::string>{"next\n"});
    EXPECT_EQ(block.status(), 2);
    EXPECT_FALSE(block.timedOut());
}

INSTANTIATE_TEST_SUITE_P(Cases, Rows, ::testing::ValuesIn(kRows),
                         [](const auto &info) { return caseName(info.param.what); });

// An unload does not cancel what the component owes a running command:
// the command still ends as its block asked.
TEST_F(StatusBlock, AnUnloadKeepsWhatIsDueToACommand)
{
    struct Case {
        const char *what;
        std::string command;    // {D}: the pid file
        bool abort;
        int32_t timeout;
    };
    const Case cases[] = {
        {"the SIGKILL after an ABORT whose SIGTERM the command ignores",
         "trap '' TERM; echo $$ > {D}; echo up; while :; do sleep 0.1; done", true, 0},
        {"the end of a time limit that would pass after the unload", "echo $$ > {D}; echo up; sleep 30", false,
         20000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!rt().loaded()) {
            ASSERT_NO_FATAL_FAILURE(startRunningApp());
        }
        const std::string pidFile = path("pid").string();
        fs::remove(pidFile);
        std::string command = c.command;
        command.replace(command.find("{D}"), 3, pidFile);
        plcrt::StatusCommandBlock block(rt());
        block.setCommand(command);
        block.setTimeout(c.timeout);
        ASSERT_EQ(firstLine(block), "up\n");
        const pid_t pid = pidIn(pidFile);
        ASSERT_GT(pid, 0);
        if (c.abort) {
            block.setAbort(true);
            block.execute();
            std::this_thread::sleep_for(50ms);  // the worker's next passes
        }
        rt().unload();
        EXPECT_TRUE(waitFor([&] { return !alive(pid); }, 5s)) << "the command was ended";
        kill(pid, SIGKILL);
    }
}

// ABORT after DONE changes nothing, and while it stays set the block
// starts nothing, even with its command in place.
TEST_F(StatusBlock, AbortAfterTheEndLeavesTheStatusAndStartsNothing)
{
    plcrt::StatusCommandBlock block(rt());
    block.setCommand("echo a; exit 4");
    ASSERT_EQ(plcrt::runToDone(block, 30s), std::vector<std::string>{"a\n"});
    block.setAbort(true);
    for (int i = 0; i < 100; ++i) {
        block.execute();
        ASSERT_TRUE(block.done());
        ASSERT_EQ(block.slot(), 0);
        ASSERT_EQ(block.status(), 4);
        ASSERT_FALSE(block.timedOut());
        ASSERT_EQ(block.line(), "");
        std::this_thread::sleep_for(10ms);
    }
}

// A block that its task executes every 10.5 seconds, its command left in
// place so that each DONE starts it again: an ended command waits for its
// block for three of those intervals, not ten seconds. The component learns
// the interval from the block's executions and keeps it from one command to
// the next; the first command comes before it has seen one.
TEST_F(StatusBlock, ASlowTaskGetsTheStatusOfEachCommand)
{
    ComponentClock clock(rt().symbol("sysexecute"));
    ASSERT_TRUE(clock.found());
    plcrt::StatusCommandBlock block(rt());
    block.setCommand("exit 3");
    std::vector<int32_t> statuses;
    for (int cycle = 0; cycle < 20 && statuses.size() < 4; ++cycle) {
        const bool running = block.slot() != 0;
        clock.advance(10500ms);
        // Passes of the worker at the new time: a command that has ended
        // is given up now if it is given up at all.
        std::this_thread::sleep_for(200ms);
        block.execute();
        if (running && block.done())
            statuses.push_back(block.status());
    }
    ASSERT_EQ(statuses.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(statuses.begin() + 1, statuses.end()), (std::vector<int32_t>{3, 3, 3}));
    rt_.reset();   // unloaded while its clock is still ahead
}

// The nine slots are one pool with SYSEXECUTE2: a tenth command waits for
// a slot, and gives up with STATUS -1 once its time limit has passed.
TEST_F(StatusBlock, TheTenthCommandWaitsForASlotWithinItsTimeLimit)
{
    struct Case {
        const char *what;
        int32_t timeout;
        std::vector<std::string> lines;
        int32_t status;
        bool timedOut;
    };
    const Case cases[] = {
        {"a slot frees within the time limit", 20000, {"tenth\n"}, 0, false},
        {"no slot frees within the time limit", 600, {}, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::unique_ptr<plcrt::CommandBlock>> nine;
        for (int i = 0; i < 9; ++i) {
            nine.push_back(std::make_unique<plcrt::CommandBlock>(rt()));
            nine.back()->setCommand("echo up; " + gate(std::string("nine-") + c.what));
            nine.back()->execute();
            ASSERT_NE(nine.back()->slot(), 0);
        }
        plcrt::StatusCommandBlock tenth(rt());
        tenth.setCommand("echo tenth");
        tenth.setTimeout(c.timeout);
        const auto started = Clock::now();
        for (int i = 0; i < 20; ++i) {
            tenth.execute();
            ASSERT_EQ(tenth.slot(), 0);
            ASSERT_FALSE(tenth.done()) << "waiting";
            std::this_thread::sleep_for(10ms);
        }
        std::thread opener;
        if (!c.timedOut)
            opener = std::thread([&] {
                std::this_thread::sleep_for(1s);
                open(std::string("nine-") + c.what);
            });
        // The program executes all ten blocks, and takes back the command
        // of each of the nine that is done.
        std::vector<std::string> lines;
        const bool done = waitFor([&] {
            for (auto &block : nine) {
                block->execute();
                if (block->done())
                    block->clearCommand();
            }
            tenth.execute();
            if (!tenth.line().empty())
                lines.push_back(tenth.line());
            return tenth.done();
        }, 30s);
        if (opener.joinable())
            opener.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(tenth.status(), c.status);
        EXPECT_EQ(tenth.timedOut(), c.timedOut);
        if (c.timedOut) {
            // The component counts whole milliseconds: its limit may end up
            // to one tick short of the real time.
            EXPECT_GE(Clock::now() - started + 1ms, std::chrono::milliseconds(c.timeout));
            EXPECT_LT(Clock::now() - started, 10s);
        }
        open(std::string("nine-") + c.what);
        for (auto &block : nine) {
            if (block->slot() != 0) {
                ASSERT_TRUE(plcrt::runToDone(*block, 30s));
            }
        }
    }
}

// An application stop closes a running SYSEXECUTE3 command as it closes
// SYSEXECUTE2's: its block is done with STATUS -1, the command is not
// killed (it ends at its next write), and the next command works.
TEST_F(StatusBlock, AnApplicationStopWhileRunning)
{
    plcrt::StatusCommandBlock block(rt());
    block.setCommand("echo a; " + gate("gate") + "; sh -c 'while echo more; do sleep 0.05; done'; touch " +
                     path("closed").string());
    block.setTimeout(60000);
    ASSERT_EQ(firstLine(block), "a\n");
    rt().setAppState("App", 0);
    auto rest = plcrt::runToDone(block, 30s);
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->empty());
    EXPECT_EQ(block.status(), -1);
    EXPECT_FALSE(block.timedOut());
    open("gate");
    EXPECT_TRUE(waitFor([&] { return fs::exists(path("closed")); }, 30s)) << "ended at its next write";

    rt().setAppState("App", PLC_APP_RUNNING);
    block.setCommand("exit 9");
    EXPECT_TRUE(plcrt::runToDone(block, 30s));
    EXPECT_EQ(block.status(), 9);
}

// A copy of a running instance (IEC assignment) is done at once with no
// status of its own; an instance that an online change moves keeps its
// command, its lines, its status and its time limit.
TEST_F(StatusBlock, CopiesAndMovedInstancesKeepNoOtherCommandsStatus)
{
    plcrt::StatusCommandBlock original(rt());
    original.setCommand("echo a; " + gate("gate") + "; echo b; exit 6");
    ASSERT_EQ(firstLine(original), "a\n");
    plcrt::StatusCommandBlock copy(rt());
    copy.raw() = original.raw();
    ASSERT_TRUE(waitFor([&] {
        original.execute();
        copy.execute();
        return copy.done();
    }, 10s));
    EXPECT_EQ(copy.slot(), 0);
    EXPECT_EQ(copy.status(), -1);

    // Moved: the old address is no longer executed.
    plcrt::StatusCommandBlock moved(rt());
    moved.raw() = original.raw();
    open("gate");
    auto rest = plcrt::runToDone(moved, 30s);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, std::vector<std::string>{"b\n"});
    EXPECT_EQ(moved.status(), 6);

    // A handle of the other block type is never taken over, however long
    // its owner is silent: an online change keeps an instance's type.
    plcrt::CommandBlock plain(rt());
    plain.setCommand("echo p; " + gate("plain"));
    plain.execute();
    ASSERT_NE(plain.slot(), 0);
    std::this_thread::sleep_for(1500ms);
    plcrt::StatusCommandBlock other(rt());
    other.raw().slot = plain.slot();
    other.execute();
    EXPECT_TRUE(other.done());
    EXPECT_EQ(other.slot(), 0);
    EXPECT_EQ(other.status(), -1);
    open("plain");
    EXPECT_EQ(plcrt::runToDone(plain, 30s), std::vector<std::string>{"p\n"});

    // Moved while its time limit runs: the limit goes with it.
    plcrt::StatusCommandBlock limited(rt());
    limited.setCommand("echo a; sleep 30");
    limited.setTimeout(1500);
    ASSERT_EQ(firstLine(limited), "a\n");
    plcrt::StatusCommandBlock limitedMoved(rt());
    limitedMoved.raw() = limited.raw();
    rest = plcrt::runToDone(limitedMoved, 30s);
    ASSERT_TRUE(rest);
    EXPECT_EQ(limitedMoved.status(), 128 + SIGTERM);
    EXPECT_TRUE(limitedMoved.timedOut());
}

} // namespace
