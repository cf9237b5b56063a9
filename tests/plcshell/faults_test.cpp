// Where the component meets the OS and the runtime, and that fails: no
// process can be started, no descriptor is left for a pipe, the command
// helper is not installed, the runtime lacks services. Each ends the
// command block's command in a bounded way (done, without output that was
// never produced), with no retrying in a loop and nothing left open or
// unreaped.
#include "casename.h"
#include "fixture.h"
#include "outputcapture.h"
#include "startfaults.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <functional>

namespace {

struct FaultCase {
    const char *what;
    std::function<void(plcrt::Runtime &)> beforeStart;   // runtime set-up
    std::function<void()> inject;                        // just before the command starts
    std::function<void()> repair;
    std::vector<std::string> lines;
    int starts;                                          // processes started here
    bool withoutHelper = false;    // the component alone in its folder until the repair
};

PRINT_CASE_BY(FaultCase, what)

rlimit g_files;

const FaultCase kCases[] = {
    {"no process can be made", {}, [] { g_startsFail = true; }, [] { g_startsFail = false; }, {}, 1},
    {"no descriptor left for the pipe", {},
     [] {
         getrlimit(RLIMIT_NOFILE, &g_files);
         rlimit none = g_files;
         none.rlim_cur = 0;
         setrlimit(RLIMIT_NOFILE, &none);
     },
     [] { setrlimit(RLIMIT_NOFILE, &g_files); }, {}, 0},
    {"the command helper is not installed", {}, {}, {}, {}, 1, true},
    {"no application services", [](plcrt::Runtime &rt) { rt.failLookup("IoMgrGetConfigApplication", 9); },
     {}, {}, {"ran\n"}, 1},
    {"no service lookup at all", [](plcrt::Runtime &rt) { rt.omitCMGetAPI2(); }, {}, {}, {"ran\n"}, 1},
};

class Faults : public ComponentTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Faults, EndTheCommandInABoundedWay)
{
    const FaultCase &c = GetParam();
    configureRunningApp();
    if (c.beforeStart)
        c.beforeStart(rt());
    const fs::path folder = c.withoutHelper ? useComponentWithoutHelper() : fs::path();
    OutputCapture errors(STDERR_FILENO);
    ASSERT_NO_FATAL_FAILURE(startWhateverTheImports());
    // Without its services the component sees no running application and
    // makes its one clean-up at once; the command comes after it.
    ASSERT_NO_FATAL_FAILURE(settle(2));

    std::set<int> before;
    for (const auto &[fd, target] : openDescriptors())
        before.insert(fd);
    g_starts = 0;
    plcrt::CommandBlock block(rt());
    block.setCommand("echo ran");
    if (c.inject)
        c.inject();
    auto lines = plcrt::runToDone(block, 10s);
    const int32_t status = rt().sysexecute("true");
    if (c.repair)
        c.repair();
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(status, c.lines.empty() ? -1 : 0) << "sysexecute";
    EXPECT_EQ(g_starts.load(), 2 * c.starts) << "one attempt per start";

    // Nothing spins: the component's threads sleep between their passes.
    rusage from{}, to{};
    getrusage(RUSAGE_SELF, &from);
    std::this_thread::sleep_for(1s);
    getrusage(RUSAGE_SELF, &to);
    auto cpu = [](const rusage &u) {
        return std::chrono::seconds(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               std::chrono::microseconds(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    EXPECT_LT(cpu(to) - cpu(from), 500ms);

    std::set<int> after;
    for (const auto &[fd, target] : openDescriptors())
        after.insert(fd);
    EXPECT_EQ(after, before);
    EXPECT_EQ(childProcesses(), (std::map<int, char>{}));

    // The component is still fit for the next command, and a helper
    // installed later is used without a restart.
    if (c.withoutHelper)
        fs::copy_file(builtHelper(), folder / builtHelper().filename());
    block.setCommand("echo again");
    EXPECT_EQ(plcrt::runToDone(block, 30s), std::vector<std::string>{"again\n"});
    const std::string said = errors.text();
    if (c.withoutHelper) {
        const std::string line = "libPlcShell: cannot run its command helper " +
                                 (folder / "plcshellrun").string() +
                                 " (it is not there): every shell command fails until plcshellrun is "
                                 "installed beside libPlcShell.so.1\n";
        EXPECT_EQ(said, line) << "one line, once";
    } else {
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return caseName(info.param.what); });

// A PLC task cancelled inside sysexecute (as a runtime cancels a task stuck
// past its watchdog) lets go of its command: nothing of the five calls is
// left behind in the runtime, their commands run on by themselves, and the
// library still unloads at once.
TEST_F(ComponentTest, TasksCancelledInsideSysexecuteLeaveNothingBehind)
{
#ifdef __SANITIZE_ADDRESS__
    // The cancelled thread's frames are unwound without passing the
    // sanitizer's own unpoisoning, which then reports its stale poison.
    GTEST_SKIP() << "AddressSanitizer does not follow a cancelled thread's unwinding";
#endif
    startRunningApp();
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::map<int, std::string> before = openDescriptors();
    struct Call {
        plcrt::Runtime *rt;
        std::string command;
    };
    std::vector<pid_t> commands;
    for (int i = 0; i < 5; ++i) {
        const fs::path pidFile = path("pid" + std::to_string(i));
        Call call{&rt(), "echo $$ > " + pidFile.string() + "; exec sleep 30"};
        pthread_t task;
        ASSERT_EQ(pthread_create(&task, nullptr,
                                 [](void *arg) -> void * {
                                     Call *c = static_cast<Call *>(arg);
                                     c->rt->sysexecute(c->command);
                                     return nullptr;
                                 },
                                 &call),
                  0);
        ASSERT_TRUE(waitFor([&] { return pidIn(pidFile) > 0 && alive(pidIn(pidFile)); }, 30s));
        pthread_cancel(task);
        void *result = nullptr;
        pthread_join(task, &result);
        EXPECT_EQ(result, PTHREAD_CANCELED);
        commands.push_back(pidIn(pidFile));
    }
    EXPECT_TRUE(waitFor([&] { return openDescriptors() == before; }, 10s))
        << openDescriptors().size() << " descriptors instead of " << before.size();
    EXPECT_TRUE(waitFor([&] { return childProcesses().empty(); }, 10s)) << childProcesses().size() << " children";
    for (pid_t pid : commands) {
        EXPECT_TRUE(alive(pid)) << "the command runs on";
        kill(pid, SIGKILL);
    }
    const auto unloading = std::chrono::steady_clock::now();
    rt().unload();
    EXPECT_LT(std::chrono::steady_clock::now() - unloading, 1s) << "no call counts as inside any more";
}

} // namespace
