// One key event through the keyboard handler (written into the FIFO that is
// its event device, read on the notifier, looked up, LED and buzzer written,
// key event delivered to the QWS server) against the bare system calls of
// the same work: the producer's write, one read and the two brightness
// writes. Prints the ratio of the two (CPU time, which a busy machine
// disturbs less, and real time) and the system calls per event: reads and
// writes from /proc/self/io (both include the producer's write into the
// pipe), opens of the handler's code through the --wrap=open counter.
//
// The streaming cases feed a steady stream of records (a held key, a
// scanner) in bursts through a FIFO and time only the server's side, as
// CPU time of the server thread per delivered key event: the handler with
// and without LED and buzzer files, against a bare loop that only reads the
// same records 32 at a time (one that also makes the brightness writes the
// handler makes, one that also polls before each read as an event loop
// must).

#include "at91sam926xkbdhandler.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "qwsserver.h"
#include "tempdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWSServer>

#include <benchmark/benchmark.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

// open() of the handler's code, counted (linked with --wrap=open).
static long openCalls = 0;
extern "C" int __real_open(const char *path, int flags, ...);
extern "C" int __wrap_open(const char *path, int flags, ...)
{
    ++openCalls;
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, int);
        va_end(ap);
    }
    return __real_open(path, flags, mode);
}

namespace {

const uint16_t keyCode = KEY_1;

const std::string pressEvent = inputEvent(EV_KEY, keyCode, 1);
const std::string releaseEvent = inputEvent(EV_KEY, keyCode, 0);

struct SyscallCount
{
    long reads = 0, writes = 0;
};

SyscallCount syscallsSoFar()
{
    SyscallCount c;
    std::ifstream io("/proc/self/io");
    std::string key;
    long value;
    while (io >> key >> value) {
        if (key == "syscr:")
            c.reads = value;
        else if (key == "syscw:")
            c.writes = value;
    }
    return c;
}

long deliveredEvents = 0;

class CountingFilter : public QWSServer::KeyboardFilter
{
public:
    bool filter(int, int, int, bool, bool) override
    {
        ++deliveredEvents;
        return true;
    }
};

// A fresh folder with empty LED and buzzer brightness files.
class Folder : public TempDir
{
public:
    Folder() : TempDir("kbdbench")
    {
        write("led", "");
        write("buzzer", "");
    }
};

const int countedEvents = 1000;

void reportSyscalls(benchmark::State &state, const SyscallCount &before, long opens)
{
    const SyscallCount after = syscallsSoFar();
    state.counters["reads/event"] = double(after.reads - before.reads) / countedEvents;
    state.counters["writes/event"] = double(after.writes - before.writes) / countedEvents;
    state.counters["opens/event"] = double(opens) / countedEvents;
}

// The same work as bare system calls on already open files.
void BM_BareSystemCalls(benchmark::State &state)
{
    Folder folder;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    const int led = open(folder.file("led").c_str(), O_WRONLY);
    const int buzzer = open(folder.file("buzzer").c_str(), O_WRONLY);
    unsigned char event[16];
    bool press = true;

    auto oneEvent = [&] {
        const std::string &e = press ? pressEvent : releaseEvent;
        benchmark::DoNotOptimize(write(pipeFds[1], e.data(), e.size()));
        benchmark::DoNotOptimize(read(pipeFds[0], event, sizeof event));
        if (press) {
            benchmark::DoNotOptimize(write(led, "255\n", 4));
            benchmark::DoNotOptimize(write(buzzer, "255\n", 4));
        } else {
            benchmark::DoNotOptimize(write(led, "0\n", 2));
            benchmark::DoNotOptimize(write(buzzer, "0\n", 2));
        }
        press = !press;
    };

    for (auto _ : state)
        oneEvent();

    const SyscallCount before = syscallsSoFar();
    for (int i = 0; i < countedEvents; ++i)
        oneEvent();
    reportSyscalls(state, before, 0);

    close(led);
    close(buzzer);
    close(pipeFds[0]);
    close(pipeFds[1]);
}
BENCHMARK(BM_BareSystemCalls);

void BM_HandlerEventPath(benchmark::State &state)
{
    Folder folder;
    const std::string device = folder.file("event0");
    useFifoDevice(device);
    const std::string map = "<keyboard><buzzer><path>" + folder.file("buzzer") +
                            "</path></buzzer><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                            "<unicode>0x0031</unicode><buzzer>on</buzzer><led>" +
                            folder.file("led") + "</led></key></keyboard>";
    useKeyMap(folder, map);

    AT91SAM926xKbdHandler handler;
    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);
    bool press = true;

    auto oneEvent = [&] {
        const std::string &e = press ? pressEvent : releaseEvent;
        benchmark::DoNotOptimize(write(writer, e.data(), e.size()));
        QCoreApplication::processEvents();
        press = !press;
    };

    // The first event opens the LED and buzzer files.
    const long opensAtStart = openCalls;
    oneEvent();
    const long firstEventOpens = openCalls - opensAtStart;
    deliveredEvents = 0;
    long iterations = 0;
    for (auto _ : state) {
        oneEvent();
        ++iterations;
    }
    if (deliveredEvents != iterations)
        state.SkipWithError("not every event reached the server");

    const SyscallCount before = syscallsSoFar();
    const long opensBefore = openCalls;
    for (int i = 0; i < countedEvents; ++i)
        oneEvent();
    reportSyscalls(state, before, openCalls - opensBefore);
    state.counters["opens/first event"] = double(firstEventOpens);
    close(writer);
}
BENCHMARK(BM_HandlerEventPath);

// A key event as a keyboard driver reports it: the key record, then EV_SYN.
// A burst is as much as one atomic write into a pipe takes.
const int recordsPerBurst = 256;
const int keyEventsPerBurst = recordsPerBurst / 2;

std::string streamBurst()
{
    std::string burst;
    for (int i = 0; i < keyEventsPerBurst; ++i)
        burst += (i % 2 ? releaseEvent : pressEvent) + std::string(16, '\0');
    return burst;
}

const std::string burst = streamBurst();

double threadCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void reportKeyEvents(benchmark::State &state)
{
    state.counters["key events"] = double(state.iterations()) * keyEventsPerBurst;
}

// What the bare loop does besides reading 32 records at a time.
enum BareExtra {
    readsOnly,
    brightnessWrites, // the handler's LED and buzzer writes
    pollBeforeRead,   // the event loop's wait for the device, one per read
};

void bareStream(benchmark::State &state, BareExtra extra)
{
    Folder folder;
    const std::string device = folder.file("event0");
    mkfifo(device.c_str(), 0600);
    const int reader = open(device.c_str(), O_RDWR);
    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);
    const int led = open(folder.file("led").c_str(), O_WRONLY);
    const int buzzer = open(folder.file("buzzer").c_str(), O_WRONLY);
    unsigned char records[32 * 16];

    for (auto _ : state) {
        benchmark::DoNotOptimize(write(writer, burst.data(), burst.size()));
        const double start = threadCpuSeconds();
        for (long left = long(burst.size()); left > 0;) {
            if (extra == pollBeforeRead) {
                pollfd ready = {reader, POLLIN, 0};
                benchmark::DoNotOptimize(poll(&ready, 1, 0));
            }
            const ssize_t n = read(reader, records, sizeof records);
            if (n <= 0)
                break;
            left -= n;
            for (ssize_t at = 0; extra == brightnessWrites && at + 16 <= n; at += 16) {
                if (records[at + 8] != 1)
                    continue;
                if (records[at + 12]) {
                    benchmark::DoNotOptimize(write(led, "255\n", 4));
                    benchmark::DoNotOptimize(write(buzzer, "255\n", 4));
                } else {
                    benchmark::DoNotOptimize(write(led, "0\n", 2));
                    benchmark::DoNotOptimize(write(buzzer, "0\n", 2));
                }
            }
        }
        state.SetIterationTime(threadCpuSeconds() - start);
    }
    reportKeyEvents(state);
    close(led);
    close(buzzer);
    close(reader);
    close(writer);
}

void BM_StreamBareReads(benchmark::State &state)
{
    bareStream(state, readsOnly);
}
BENCHMARK(BM_StreamBareReads)->UseManualTime();

void BM_StreamBarePollsAndReads(benchmark::State &state)
{
    bareStream(state, pollBeforeRead);
}
BENCHMARK(BM_StreamBarePollsAndReads)->UseManualTime();

void BM_StreamBareReadsAndWrites(benchmark::State &state)
{
    bareStream(state, brightnessWrites);
}
BENCHMARK(BM_StreamBareReadsAndWrites)->UseManualTime();

void handlerStream(benchmark::State &state, bool leds)
{
    Folder folder;
    const std::string device = folder.file("event0");
    useFifoDevice(device);
    std::string map = "<keyboard><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                      "<unicode>0x0031</unicode><buzzer>on</buzzer></key></keyboard>";
    if (leds)
        map = "<keyboard><buzzer><path>" + folder.file("buzzer") +
              "</path></buzzer><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
              "<unicode>0x0031</unicode><buzzer>on</buzzer><led>" +
              folder.file("led") + "</led></key></keyboard>";
    useKeyMap(folder, map);

    AT91SAM926xKbdHandler handler;
    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);
    deliveredEvents = 0;
    long expected = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(write(writer, burst.data(), burst.size()));
        expected += keyEventsPerBurst;
        const double start = threadCpuSeconds();
        for (int pass = 0; deliveredEvents < expected && pass < recordsPerBurst + 8; ++pass)
            QCoreApplication::processEvents();
        state.SetIterationTime(threadCpuSeconds() - start);
        if (deliveredEvents != expected) {
            state.SkipWithError("not every event reached the server");
            break;
        }
    }
    reportKeyEvents(state);
    close(writer);
}

void BM_StreamHandlerWithoutLeds(benchmark::State &state)
{
    handlerStream(state, false);
}
BENCHMARK(BM_StreamHandlerWithoutLeds)->UseManualTime();

void BM_StreamHandlerWithLeds(benchmark::State &state)
{
    handlerStream(state, true);
}
BENCHMARK(BM_StreamHandlerWithLeds)->UseManualTime();

// Console output plus the ratio of the event path to the bare calls.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The mean of repetitions when there are several, else the one run.
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (mean || (run.run_type == Run::RT_Iteration && !means.count(run.run_name.function_name))) {
                Times &t = times[run.run_name.function_name];
                // In seconds, whatever unit a case reports in.
                const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
                t.real = run.GetAdjustedRealTime() / unit;
                t.cpu = run.GetAdjustedCPUTime() / unit;
                if (mean)
                    means.insert(run.run_name.function_name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto bare = times.find("BM_BareSystemCalls");
        const auto path = times.find("BM_HandlerEventPath");
        if (bare != times.end() && path != times.end() && bare->second.cpu > 0 && bare->second.real > 0)
            std::printf("event path / bare system calls: %.2f (CPU time), %.2f (real time)\n",
                        path->second.cpu / bare->second.cpu, path->second.real / bare->second.real);

        // The streaming cases' time is the server thread's CPU time per
        // burst of the same key events, so the ratios are per key event.
        streamRatio("stream, handler without LEDs / bare reads", "BM_StreamHandlerWithoutLeds",
                    "BM_StreamBareReads");
        streamRatio("stream, handler without LEDs / bare polls and reads",
                    "BM_StreamHandlerWithoutLeds", "BM_StreamBarePollsAndReads");
        streamRatio("stream, handler with LEDs and buzzer / bare reads and writes",
                    "BM_StreamHandlerWithLeds", "BM_StreamBareReadsAndWrites");
        const auto with = times.find("BM_StreamHandlerWithLeds");
        const auto without = times.find("BM_StreamHandlerWithoutLeds");
        const auto writes = times.find("BM_StreamBareReadsAndWrites");
        const auto reads = times.find("BM_StreamBareReads");
        if (with != times.end() && without != times.end() && writes != times.end() && reads != times.end())
            std::printf("stream, cost of LEDs and buzzer per key event: %.0f ns in the handler, "
                        "%.0f ns as bare writes\n",
                        (with->second.real - without->second.real) * 1e9 / keyEventsPerBurst,
                        (writes->second.real - reads->second.real) * 1e9 / keyEventsPerBurst);
    }

private:
    void streamRatio(const char *what, const char *handlerCase, const char *bareCase) const
    {
        const auto handler = times.find(handlerCase);
        const auto bare = times.find(bareCase);
        if (handler != times.end() && bare != times.end() && bare->second.real > 0)
            std::printf("%s: %.2f (server CPU per key event: %.0f ns against %.0f ns)\n", what,
                        handler->second.real / bare->second.real,
                        handler->second.real * 1e9 / keyEventsPerBurst,
                        bare->second.real * 1e9 / keyEventsPerBurst);
    }

    struct Times
    {
        double real = 0, cpu = 0;
    };
    std::map<std::string, Times> times;
    std::set<std::string> means;
};

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> server = makeQwsServer("bench_kbdplugin");
    QWSServer::addKeyboardFilter(new CountingFilter);

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
