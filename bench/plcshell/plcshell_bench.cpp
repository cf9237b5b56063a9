// libPlcShell through the PC runtime host:
//  - lines per second that background commands deliver to IEC code, per
//    slot and in total, with nine chatty commands, eight chatty ones, and
//    eight chatty ones next to one silent one (ratio against eight alone,
//    measured in the same run);
//  - heap allocations made inside the IEC externals (counted here by
//    interposing malloc), SYSEXECUTE3's among them;
//  - CPU time of the component's threads while nothing runs, against a
//    plain 10 ms sleep loop measured in the same run;
//  - the command start (from the worker's fork to the first line at the
//    IEC side) and the CPU time of one idle pass of the worker, against the
//    command execution before commands got a session of their own and an
//    intermediate (libPlcShellBaseline, same run, libraries alternating).
#include "plcruntime.h"
#include "tempdir.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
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

// The worker's fork and its 10 ms pause, seen from in front of the C
// library: when the first fork of a start came, and how much CPU time the
// worker thread spent between two pauses while nothing ran.
namespace {

std::atomic<long long> g_forkAt{0};        // steady clock, ns; 0: none yet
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

extern "C" pid_t fork(void)
{
    static auto real = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
    if (getpid() == g_benchProcess) {
        long long none = 0;
        g_forkAt.compare_exchange_strong(none, steadyNs());
    }
    return real();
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

// A runtime host with one of the two libraries, for a while.
struct Loaded {
    explicit Loaded(const char *library)
    {
        if (tmp.path().empty())
            std::abort();
        fs::create_directories(fs::path(tmp.path()) / "sys/class/leds/ready");
        setenv("PANEL_BOARD_ROOT", tmp.path().c_str(), 1);
        rt = std::make_unique<plcrt::Runtime>();
        rt->setConfiguredApp("App");
        rt->setApps({{"App", PLC_APP_RUNNING, 0}});
        std::string error;
        if (!rt->load(library, &error) || rt->start() != 0) {
            std::fprintf(stderr, "cannot start %s: %s\n", library, error.c_str());
            std::abort();
        }
        std::this_thread::sleep_for(300ms);
    }
    TempDir tmp{"plcshell-bench-ab"};
    std::unique_ptr<plcrt::Runtime> rt;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds from the worker's fork to the execution of the block that
// hands over the command's first line; the block is executed every 50 us.
std::vector<double> commandStarts(const char *library, int rounds)
{
    Loaded host(library);
    std::vector<double> us;
    for (int r = 0; r < rounds; ++r) {
        plcrt::CommandBlock block(*host.rt);
        block.setCommand("echo first");
        g_forkAt = 0;
        long long firstLine = 0;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!firstLine && std::chrono::steady_clock::now() < deadline) {
            block.execute();
            if (!block.output().empty())
                firstLine = steadyNs();
            else
                std::this_thread::sleep_for(50us);
        }
        if (firstLine && g_forkAt.load())
            us.push_back(double(firstLine - g_forkAt.load()) / 1000.0);
        block.clearCommand();
        plcrt::runToDone(block, 10s);
    }
    return us;
}

// CPU nanoseconds of the worker's idle passes over `window`.
std::vector<double> idlePasses(const char *library, std::chrono::milliseconds window)
{
    Loaded host(library);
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

// Baseline and current library in turns, each first in every other turn,
// so that a drift of the machine touches both alike.
void BM_CommandStart(benchmark::State &state)
{
    std::vector<double> before, after;
    for (auto _ : state) {
        for (int turn = 0; turn < 4; ++turn) {
            // Which goes first changes from turn to turn.
            std::vector<double> a, b;
            if (turn % 2)
                a = commandStarts(PLCSHELL_LIBRARY, 3);
            b = commandStarts(PLCSHELL_BASELINE_LIBRARY, 3);
            if (turn % 2 == 0)
                a = commandStarts(PLCSHELL_LIBRARY, 3);
            before.insert(before.end(), b.begin(), b.end());
            after.insert(after.end(), a.begin(), a.end());
        }
    }
    state.counters["start_us_baseline"] = median(before);
    state.counters["start_us"] = median(after);
    state.counters["ratio_vs_baseline"] = median(before) > 0 ? median(after) / median(before) : 0;
}
BENCHMARK(BM_CommandStart)->Iterations(1)->Unit(benchmark::kSecond);

void BM_WorkerIdlePass(benchmark::State &state)
{
    std::vector<double> before, after;
    for (auto _ : state) {
        for (int turn = 0; turn < 4; ++turn) {
            std::vector<double> a, b;
            if (turn % 2)
                a = idlePasses(PLCSHELL_LIBRARY, 1500ms);
            b = idlePasses(PLCSHELL_BASELINE_LIBRARY, 1500ms);
            if (turn % 2 == 0)
                a = idlePasses(PLCSHELL_LIBRARY, 1500ms);
            before.insert(before.end(), b.begin(), b.end());
            after.insert(after.end(), a.begin(), a.end());
        }
    }
    state.counters["pass_ns_baseline"] = median(before);
    state.counters["pass_ns"] = median(after);
    state.counters["passes"] = double(after.size());
    state.counters["ratio_vs_baseline"] = median(before) > 0 ? median(after) / median(before) : 0;
}
BENCHMARK(BM_WorkerIdlePass)->Iterations(1)->Unit(benchmark::kSecond);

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
