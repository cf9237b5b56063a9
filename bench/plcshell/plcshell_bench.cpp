// libPlcShell through the PC runtime host:
//  - lines per second that background commands deliver to IEC code, per
//    slot and in total, with nine chatty commands, eight chatty ones, and
//    eight chatty ones next to one silent one (ratio against eight alone,
//    measured in the same run);
//  - heap allocations made inside the IEC externals (counted here by
//    interposing malloc), SYSEXECUTE3's among them;
//  - CPU time of the component's threads while nothing runs, against a
//    plain 10 ms sleep loop measured in the same run;
//  - the command start (from the worker's first pipe of the start to the
//    first line at the IEC side) against its floor, a bare start of the
//    same command (pipe, posix_spawn, first line read, wait) in this
//    process, without and with 500 MB that a thread rewrites (against the
//    start without them); and the CPU time of one idle pass of the worker
//    against a pass that only reads the clock and the slots' words, each
//    measured in the same run, in turns;
//  - what nine running commands cost in memory: the memory of the whole
//    process tree (this process, the commands' helpers and the commands;
//    proportional set size, which counts a page shared by several copies
//    once in all) against this process alone, while 200 MB are rewritten
//    and the commands start one after another across the rewrites;
//  - sysexecute("true") against system("true") in this process, with
//    nothing and with 1 GB resident.
//
// The ballasts are for a run by hand; the test command runs no benchmark.
#include "ballast.h"
#include "plcruntime.h"
#include "tempdir.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <spawn.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <dlfcn.h>
#include <poll.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <mutex>
#include <vector>

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_memalign(size_t, size_t);

namespace {

thread_local bool t_inIec = false;
std::atomic<long> g_iecAllocations{0};

void noteAllocation()
{
    if (t_inIec)
        g_iecAllocations++;
}

} // namespace

extern "C" {
void *malloc(size_t n)
{
    noteAllocation();
    return __libc_malloc(n);
}
void *calloc(size_t n, size_t size)
{
    noteAllocation();
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n)
{
    noteAllocation();
    return __libc_realloc(p, n);
}
void *memalign(size_t align, size_t n)
{
    noteAllocation();
    return __libc_memalign(align, n);
}
}

// The worker's pipes and its 10 ms pause, seen from in front of the C
// library: when the first pipe of a start was made, and how much CPU time
// the worker thread spent between two pauses while nothing ran.
namespace {

std::atomic<long long> g_startAt{0};       // steady clock, ns; 0: none yet
std::atomic<bool> g_measurePasses{false};
thread_local long long t_pauseEndedCpu = -1;
std::mutex g_passesMutex;
std::vector<long long> g_passCpu;          // ns per idle pass

long long steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch()).count();
}

long long threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

const pid_t g_benchProcess = getpid();

} // namespace

extern "C" int pipe2(int fds[2], int flags)
{
    static auto real = reinterpret_cast<int (*)(int *, int)>(dlsym(RTLD_NEXT, "pipe2"));
    if (getpid() == g_benchProcess) {
        long long none = 0;
        g_startAt.compare_exchange_strong(none, steadyNs());
    }
    return real(fds, flags);
}

extern "C" int poll(struct pollfd *fds, nfds_t n, int timeout)
{
    static auto real = reinterpret_cast<int (*)(struct pollfd *, nfds_t, int)>(dlsym(RTLD_NEXT, "poll"));
    const bool workerPause = timeout == 10;
    if (workerPause && g_measurePasses.load() && t_pauseEndedCpu >= 0) {
        long long pass = threadCpuNs() - t_pauseEndedCpu;
        std::lock_guard<std::mutex> lock(g_passesMutex);
        g_passCpu.push_back(pass);
    }
    int r = real(fds, n, timeout);
    if (workerPause)
        t_pauseEndedCpu = threadCpuNs();
    return r;
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A runtime host with the component, for a while.
struct Loaded {
    Loaded()
    {
        if (tmp.path().empty())
            std::abort();
        fs::create_directories(fs::path(tmp.path()) / "sys/class/leds/ready");
        setenv("PANEL_BOARD_ROOT", tmp.path().c_str(), 1);
        rt = std::make_unique<plcrt::Runtime>();
        rt->setConfiguredApp("App");
        rt->setApps({{"App", PLC_APP_RUNNING, 0}});
        std::string error;
        if (!rt->load(PLCSHELL_LIBRARY, &error) || rt->start() != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", PLCSHELL_LIBRARY, error.c_str());
            std::abort();
        }
        std::this_thread::sleep_for(300ms);
    }
    TempDir tmp{"plcshell-bench-floor"};
    std::unique_ptr<plcrt::Runtime> rt;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const char kFirstLineCommand[] = "echo first";

// Microseconds from the worker's first pipe of a start to the execution of
// the block that hands over the command's first line; the block is
// executed every 50 us.
std::vector<double> commandStarts(int rounds)
{
    Loaded host;
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        plcrt::CommandBlock block(*host.rt);
        block.setCommand(kFirstLineCommand);
        block.execute();
        // The start itself comes a second later; what comes before it is
        // the block's own.
        std::this_thread::sleep_for(500ms);
        g_startAt = 0;
        long long firstLine = 0;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!firstLine && std::chrono::steady_clock::now() < deadline) {
            block.execute();
            if (!block.output().empty())
                firstLine = steadyNs();
            else
                std::this_thread::sleep_for(50us);
        }
        if (firstLine && g_startAt.load())
            us.push_back(double(firstLine - g_startAt.load()) / 1000.0);
        block.clearCommand();
        plcrt::runToDone(block, 10s);
    }
    return us;
}

// The floor of a start: the same command line, started bare from this
// process with its output on a pipe; microseconds from the pipe to its
// first line, then waited for.
std::vector<double> bareStarts(int rounds)
{
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        const long long from = steadyNs();
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        char nice[] = "/bin/nice", dashN[] = "-n", lowest[] = "20", sh[] = "/bin/sh", dashC[] = "-c";
        std::string command = kFirstLineCommand;
        char *argv[] = {nice, dashN, lowest, sh, dashC, command.data(), nullptr};
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char line[64];
        const bool read = spawned == 0 && ::read(fds[0], line, sizeof line) > 0;
        const long long got = steadyNs();
        close(fds[0]);
        if (spawned == 0)
            waitpid(pid, nullptr, 0);
        if (read)
            us.push_back(double(got - from) / 1000.0);
    }
    return us;
}

// CPU nanoseconds of the worker's idle passes over `window`.
std::vector<double> idlePasses(std::chrono::milliseconds window)
{
    Loaded host;
    {
        std::lock_guard<std::mutex> lock(g_passesMutex);
        g_passCpu.clear();
    }
    g_measurePasses = true;
    std::this_thread::sleep_for(window);
    g_measurePasses = false;
    std::lock_guard<std::mutex> lock(g_passesMutex);
    return std::vector<double>(g_passCpu.begin(), g_passCpu.end());
}

// The floor of an idle pass, measured as the worker's are (between two
// 10 ms pauses): the clock read once, the nine slots' state words and the
// clean-up word loaded.
std::vector<double> floorPasses(std::chrono::milliseconds window)
{
    std::atomic<int32_t> words[10] = {};
    std::vector<double> passes;
    std::thread pass([&] {
        const auto until = std::chrono::steady_clock::now() + window;
        long long pauseEnded = -1;
        while (std::chrono::steady_clock::now() < until) {
            if (pauseEnded >= 0)
                passes.push_back(double(threadCpuNs() - pauseEnded));
            poll(nullptr, 0, 10);
            pauseEnded = threadCpuNs();
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            int32_t seen = int32_t(t.tv_nsec);
            for (auto &w : words)
                seen += w.load();
            benchmark::DoNotOptimize(seen);
        }
    });
    pass.join();
    return passes;
}

// The component and its floor in turns, each first in every other turn,
// so that a drift of the machine touches both alike.
template <typename Measure, typename Floor>
void inTurns(Measure measure, Floor floor, std::vector<double> &measured, std::vector<double> &floored)
{
    for (int turn = 0; turn < 4; ++turn) {
        std::vector<double> a, b;
        if (turn % 2)
            a = measure();
        b = floor();
        if (turn % 2 == 0)
            a = measure();
        floored.insert(floored.end(), b.begin(), b.end());
        measured.insert(measured.end(), a.begin(), a.end());
    }
}

double g_startWithoutBallast = 0;

void BM_CommandStart(benchmark::State &state)
{
    const size_t ballastMb = size_t(state.range(0));
    std::vector<double> floor, start;
    for (auto _ : state) {
        plcrt::Ballast ballast(ballastMb, true);
        inTurns([] { return commandStarts(3); }, [] { return bareStarts(3); }, start, floor);
    }
    state.counters["start_us_floor"] = median(floor);
    state.counters["start_us"] = median(start);
    state.counters["ratio_vs_floor"] = median(floor) > 0 ? median(start) / median(floor) : 0;
    if (ballastMb == 0)
        g_startWithoutBallast = median(start);
    else if (g_startWithoutBallast > 0)
        state.counters["ratio_vs_no_ballast"] = median(start) / g_startWithoutBallast;
}
BENCHMARK(BM_CommandStart)->ArgName("rewritten_mb")->Arg(0)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WorkerIdlePass(benchmark::State &state)
{
    std::vector<double> floor, passes;
    for (auto _ : state)
        inTurns([] { return idlePasses(1500ms); }, [] { return floorPasses(1500ms); }, passes, floor);
    state.counters["pass_ns_floor"] = median(floor);
    state.counters["pass_ns"] = median(passes);
    state.counters["passes"] = double(passes.size());
    state.counters["ratio_vs_floor"] = median(floor) > 0 ? median(passes) / median(floor) : 0;
}
BENCHMARK(BM_WorkerIdlePass)->Iterations(1)->Unit(benchmark::kSecond);

// Private and proportional memory (kB, from smaps_rollup) of a process and
// all its descendants.
struct TreeMemory {
    double privateKb = 0;
    double pssKb = 0;
    int processes = 0;
};

TreeMemory treeMemory(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const size_t paren = stat.rfind(')');
        if (paren == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        std::istringstream(stat.substr(paren + 1)) >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it)
            tree.push_back(it->second);
    }
    TreeMemory memory;
    for (pid_t pid : tree) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
        bool counted = false;
        // After the line that names the range: "Key:   N kB".
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string key;
            double kb = 0;
            if (!(fields >> key >> kb))
                continue;
            if (key == "Pss:")
                memory.pssKb += kb;
            else if (key == "Private_Clean:" || key == "Private_Dirty:")
                memory.privateKb += kb;
            counted = true;
        }
        memory.processes += counted;
    }
    return memory;
}

// The tree's memory a few times, 150 ms apart (the ballast is rewritten
// meanwhile): the largest.
TreeMemory largestTreeMemory()
{
    TreeMemory largest;
    for (int i = 0; i < 3; ++i) {
        const TreeMemory now = treeMemory(getpid());
        if (now.pssKb > largest.pssKb)
            largest = now;
        std::this_thread::sleep_for(150ms);
    }
    return largest;
}

// Nine running commands against the runtime alone, while a thread rewrites
// the runtime's ballast.
void BM_NineCommandsMemory(benchmark::State &state)
{
    TreeMemory alone, nine;
    for (auto _ : state) {
        plcrt::Ballast ballast(size_t(state.range(0)), true);
        Loaded host;
        alone = largestTreeMemory();
        std::vector<std::unique_ptr<plcrt::CommandBlock>> blocks;
        std::vector<std::string> pids;
        for (int i = 0; i < 9; ++i) {
            blocks.push_back(std::make_unique<plcrt::CommandBlock>(*host.rt));
            plcrt::CommandBlock &block = *blocks.back();
            block.setCommand("echo $$; exec sleep 60");
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            do {
                block.execute();
                std::this_thread::sleep_for(1ms);
            } while (block.output().empty() && std::chrono::steady_clock::now() < deadline);
            pids.push_back(block.output());
            // The next starts after a rewrite.
            std::this_thread::sleep_for(150ms);
        }
        std::this_thread::sleep_for(300ms);
        nine = largestTreeMemory();
        for (const std::string &pid : pids)
            if (!pid.empty())
                kill(std::stoi(pid), SIGKILL);
        for (auto &block : blocks)
            plcrt::runToDone(*block, 10s);
    }
    state.counters["pss_mb_alone"] = alone.pssKb / 1024;
    state.counters["pss_mb_nine"] = nine.pssKb / 1024;
    state.counters["extra_mb_per_command"] = (nine.pssKb - alone.pssKb) / 1024 / 9;
    state.counters["private_extra_mb_per_command"] = (nine.privateKb - alone.privateKb) / 1024 / 9;
    state.counters["processes"] = nine.processes;
    state.counters["ratio_vs_alone"] = alone.pssKb > 0 ? nine.pssKb / alone.pssKb : 0;
}
BENCHMARK(BM_NineCommandsMemory)->ArgName("rewritten_mb")->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);

// sysexecute("true") and system("true") from the same task, in turns, with
// a resident image of the given size.
void BM_SysexecuteTrue(benchmark::State &state)
{
    std::vector<double> component, plain;
    for (auto _ : state) {
        plcrt::Ballast ballast(size_t(state.range(0)), false);
        Loaded host;
        auto timed = [](auto call) {
            const long long from = steadyNs();
            call();
            return double(steadyNs() - from) / 1000.0;
        };
        for (int round = 0; round < 100; ++round) {
            double a = 0, b = 0;
            if (round % 2)
                a = timed([&] { host.rt->sysexecute("true"); });
            b = timed([] { benchmark::DoNotOptimize(std::system("true")); });
            if (round % 2 == 0)
                a = timed([&] { host.rt->sysexecute("true"); });
            component.push_back(a);
            plain.push_back(b);
        }
    }
    state.counters["sysexecute_us"] = median(component);
    state.counters["system_us"] = median(plain);
    state.counters["ratio_vs_system"] = median(plain) > 0 ? median(component) / median(plain) : 0;
}
BENCHMARK(BM_SysexecuteTrue)->ArgName("resident_mb")->Arg(0)->Arg(1024)->Iterations(1)->Unit(benchmark::kSecond);

struct Component {
    Component()
    {
        if (tmp.path().empty())
            std::abort();
        root = tmp.path();
        fs::create_directories(root / "sys/class/leds/ready");
        setenv("PANEL_BOARD_ROOT", root.c_str(), 1);
        rt = std::make_unique<plcrt::Runtime>();
        rt->setConfiguredApp("App");
        rt->setApps({{"App", PLC_APP_RUNNING, 0}});
        std::string error;
        if (!rt->load(PLCSHELL_LIBRARY, &error) || rt->start() != 0) {
            std::fprintf(stderr, "cannot start the component: %s\n", error.c_str());
            std::abort();
        }
    }
    ~Component()
    {
        rt.reset();
    }
    TempDir tmp{"plcshell-bench"};
    fs::path root;
    std::unique_ptr<plcrt::Runtime> rt;
};

Component &component()
{
    static Component c;
    return c;
}

using SysExecute2Fn = void (*)(SysExecute2Params *);

// An IEC block's body as the runtime registered it, called directly so
// that only the component's own allocations are counted.
template <typename Fn> Fn registeredBody(const plcrt::Runtime &rt, const char *name)
{
    for (const plcrt::Registration &reg : rt.registrations())
        for (const PlcFunctionRow &row : reg.rows)
            if (std::strcmp(row.name, name) == 0)
                return reinterpret_cast<Fn>(row.function);
    std::abort();
}

struct LineRates {
    double total = 0;
    double perSlotMin = 0;
    double perSlotAvg = 0;
};

// Runs `chatty` commands that print without pause and `silent` ones that
// print nothing, all executed by one PLC task every millisecond; counts
// the lines delivered over `window` once every chatty command has started.
LineRates measureLines(int chatty, int silent, std::chrono::milliseconds window)
{
    plcrt::Runtime &rt = *component().rt;
    std::vector<std::unique_ptr<plcrt::CommandBlock>> blocks;
    for (int i = 0; i < chatty + silent; ++i) {
        blocks.push_back(std::make_unique<plcrt::CommandBlock>(rt));
        blocks.back()->setCommand(i < chatty ? "yes a-line-of-chatty-output" : "sleep 600");
    }
    const auto body = registeredBody<SysExecute2Fn>(rt, "sysexecute2__main");
    std::vector<long> counts(blocks.size(), 0);
    auto cycle = [&] {
        for (size_t i = 0; i < blocks.size(); ++i) {
            SysExecute2Params params{&blocks[i]->raw()};
            t_inIec = true;
            body(&params);
            t_inIec = false;
            if (blocks[i]->raw().output[0])
                counts[i]++;
        }
    };
    auto tick = [](auto &next) {
        next += 1ms;
        std::this_thread::sleep_until(next);
    };
    auto next = std::chrono::steady_clock::now();
    while (!std::all_of(counts.begin(), counts.begin() + chatty, [](long c) { return c > 0; })) {
        cycle();
        tick(next);
    }
    std::fill(counts.begin(), counts.end(), 0);
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < window) {
        cycle();
        tick(next);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (auto &b : blocks)
        b->clearCommand();
    for (auto &b : blocks)
        plcrt::runToDone(*b, 10s);

    LineRates rates;
    long total = 0, least = counts.empty() ? 0 : counts[0];
    for (int i = 0; i < chatty; ++i) {
        total += counts[i];
        least = std::min(least, counts[i]);
    }
    rates.total = total / seconds;
    rates.perSlotMin = least / seconds;
    rates.perSlotAvg = chatty ? rates.total / chatty : 0;
    return rates;
}

// SYSEXECUTE3's body while nine commands deliver lines (standard error on
// for every other one), hit their time limit or are aborted: heap
// allocations made inside it.
void BM_StatusBlockIecAllocations(benchmark::State &state)
{
    using SysExecute3Fn = void (*)(SysExecute3Params *);
    plcrt::Runtime &rt = *component().rt;
    const auto body = registeredBody<SysExecute3Fn>(rt, "sysexecute3__main");
    g_iecAllocations = 0;
    long ended = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<plcrt::StatusCommandBlock>> blocks;
        for (int i = 0; i < 9; ++i) {
            blocks.push_back(std::make_unique<plcrt::StatusCommandBlock>(rt));
            blocks.back()->setCommand("yes a-line-of-output");
            blocks.back()->setTimeout(1000);
            blocks.back()->setErrorLines(i % 2 != 0);
        }
        auto start = std::chrono::steady_clock::now();
        auto next = start;
        long done = 0;
        while (done < 9 && std::chrono::steady_clock::now() - start < 20s) {
            if (std::chrono::steady_clock::now() - start > 300ms)
                blocks[0]->setAbort(true);
            for (auto &b : blocks) {
                SysExecute3Params params{&b->raw()};
                t_inIec = true;
                body(&params);
                t_inIec = false;
                if (b->raw().done && b->raw().command[0]) {
                    b->clearCommand();
                    ++done;
                }
            }
            next += 1ms;
            std::this_thread::sleep_until(next);
        }
        ended += done;
    }
    state.counters["iec_allocations"] = double(g_iecAllocations.load());
    state.counters["commands_ended"] = double(ended);
}
BENCHMARK(BM_StatusBlockIecAllocations)->Iterations(1)->Unit(benchmark::kSecond);

double g_eightAlone = 0;

void BM_LinesDelivered(benchmark::State &state)
{
    const int chatty = int(state.range(0));
    const int silent = int(state.range(1));
    g_iecAllocations = 0;
    LineRates rates;
    for (auto _ : state)
        rates = measureLines(chatty, silent, 3s);
    state.counters["lines_per_s_total"] = rates.total;
    state.counters["lines_per_s_slot_avg"] = rates.perSlotAvg;
    state.counters["lines_per_s_slot_min"] = rates.perSlotMin;
    state.counters["iec_allocations"] = double(g_iecAllocations.load());
    if (chatty == 8 && silent == 0)
        g_eightAlone = rates.total;
    if (chatty == 8 && silent == 1 && g_eightAlone > 0)
        state.counters["ratio_vs_8_alone"] = rates.total / g_eightAlone;
}
BENCHMARK(BM_LinesDelivered)
    ->ArgNames({"chatty", "silent"})
    ->Args({9, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// CPU time of the whole process while the component idles (its two
// threads; this thread sleeps), against a thread that only sleeps 10 ms
// at a time, as a worker without work at least does.
void BM_IdleCpu(benchmark::State &state)
{
    component();
    const auto window = 3s;
    double componentCpu = 0, baselineCpu = 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(200ms);
        double before = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        std::this_thread::sleep_for(window);
        componentCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - before;

        std::atomic<bool> stop{false};
        std::thread loop([&] {
            clockid_t self;
            pthread_getcpuclockid(pthread_self(), &self);
            double start = cpuSeconds(self);
            while (!stop.load())
                usleep(10000);
            baselineCpu = cpuSeconds(self) - start;
        });
        std::this_thread::sleep_for(window);
        stop = true;
        loop.join();
    }
    double seconds = std::chrono::duration<double>(window).count();
    state.counters["idle_cpu_percent"] = 100 * componentCpu / seconds;
    state.counters["sleep_loop_cpu_percent"] = 100 * baselineCpu / seconds;
    state.counters["ratio_vs_sleep_loop"] = baselineCpu > 0 ? componentCpu / baselineCpu : 0;
}
BENCHMARK(BM_IdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
