// Where the component meets the OS and the runtime, and that fails: no
// process can be started, no descriptor is left for a pipe, the runtime
// lacks services. Each ends the command block's command in a bounded way
// (done, without output that was never produced), with no retrying in a
// loop and nothing left open or unreaped.
#include "casename.h"
#include "fixture.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/resource.h>

#include <atomic>
#include <functional>

namespace {

enum class ForkFault { None, Here, InIntermediate };
std::atomic<ForkFault> g_forkFault{ForkFault::None};
std::atomic<int> g_forks{0};
pid_t g_testProcess = getpid();

} // namespace

// The test exports its own fork and vfork, which the component's calls
// reach first: a case can make them fail in this process or in the
// intermediate, which starts the command. The vfork is a plain fork (as a
// vfork may always be), since a function that returns in a vfork child
// would leave its parent a broken stack.
namespace {

pid_t realFork()
{
    // Looked up in this process before any child makes the call.
    static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    return real();
}

bool forkFails(bool here)
{
    const ForkFault fault = g_forkFault.load();
    return (fault == ForkFault::Here && here) || (fault == ForkFault::InIntermediate && !here);
}

} // namespace

extern "C" pid_t fork(void)
{
    const bool here = getpid() == g_testProcess;
    if (here)
        g_forks++;
    if (forkFails(here)) {
        errno = EAGAIN;
        return -1;
    }
    return realFork();
}

extern "C" pid_t vfork(void)
{
    if (forkFails(getpid() == g_testProcess)) {
        errno = EAGAIN;
        return -1;
    }
    return realFork();
}

namespace {

struct FaultCase {
    const char *what;
    std::function<void(plcrt::Runtime &)> beforeStart;   // runtime set-up
    std::function<void()> inject;                        // just before the command starts
    std::function<void()> repair;
    std::vector<std::string> lines;
    int forks;                                           // in this process
};

PRINT_CASE_BY(FaultCase, what)

rlimit g_files;

const FaultCase kCases[] = {
    {"fork fails", {}, [] { g_forkFault = ForkFault::Here; }, [] { g_forkFault = ForkFault::None; }, {}, 1},
    {"the command's own fork fails", {}, [] { g_forkFault = ForkFault::InIntermediate; },
     [] { g_forkFault = ForkFault::None; }, {}, 1},
    {"no descriptor left for the pipe", {},
     [] {
         getrlimit(RLIMIT_NOFILE, &g_files);
         rlimit none = g_files;
         none.rlim_cur = 0;
         setrlimit(RLIMIT_NOFILE, &none);
     },
     [] { setrlimit(RLIMIT_NOFILE, &g_files); }, {}, 0},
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
    ASSERT_NO_FATAL_FAILURE(startWhateverTheImports());
    // Without its services the component sees no running application and
    // makes its one clean-up at once; the command comes after it.
    ASSERT_NO_FATAL_FAILURE(settle(2));

    std::set<int> before;
    for (const auto &[fd, target] : openDescriptors())
        before.insert(fd);
    g_forks = 0;
    plcrt::CommandBlock block(rt());
    block.setCommand("echo ran");
    if (c.inject)
        c.inject();
    auto lines = plcrt::runToDone(block, 10s);
    if (c.repair)
        c.repair();
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(g_forks.load(), c.forks) << "one attempt per start";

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

    // The component is still fit for the next command.
    block.setCommand("echo again");
    EXPECT_EQ(plcrt::runToDone(block, 30s), std::vector<std::string>{"again\n"});
}

INSTANTIATE_TEST_SUITE_P(Cases, Faults, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
