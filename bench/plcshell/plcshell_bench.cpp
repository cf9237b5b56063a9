// libPlcShell through the PC runtime host:
//  - lines per second that background commands deliver to IEC code, per
//    slot and in total, with nine chatty commands, eight chatty ones, and
//    eight chatty ones next to one silent one (ratio against eight alone,
//    measured in the same run);
//  - heap allocations made inside the IEC externals (counted here by
//    interposing malloc);
//  - CPU time of the component's threads while nothing runs, against a
//    plain 10 ms sleep loop measured in the same run.
#include "plcruntime.h"
#include "tempdir.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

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

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
        rt->setApps({{"App", PLCSHELL_APP_RUNNING, 0}});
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
    // The block's body as the runtime registered it, called directly so
    // that only the component's own allocations are counted.
    SysExecute2Fn body = nullptr;
    for (const plcrt::Registration &reg : rt.registrations())
        for (const PlcFunctionRow &row : reg.rows)
            if (std::string(row.name) == "sysexecute2__main")
                body = reinterpret_cast<SysExecute2Fn>(row.function);
    if (!body)
        std::abort();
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
