// The component's monotonic clock, put forward by a test: the component
// then sees the time pass that a slow PLC task would take (seconds between
// two executions of a block) within a few milliseconds of the test's.
//
// The test executable defines clock_gettime, which the component reaches
// before the C library's (the executable exports its symbols: CMake's
// ENABLE_EXPORTS); only calls made from the component's own code see the
// clock ahead, so the test's waits and the runtime host's tasks keep real
// time. Include this header in one source file of an executable.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace componentclock {

// The component's code, [from, to), and how far its clock is ahead (in
// milliseconds: the board's 32-bit ARM has no 64-bit atomics).
inline std::atomic<uintptr_t> g_from{0}, g_to{0};
inline std::atomic<int32_t> g_aheadMs{0};

} // namespace componentclock

// No lock is taken here: the component's threads read the clock while its
// unload, inside the dynamic loader's lock, waits for them.
extern "C" int clock_gettime(clockid_t clock, struct timespec *t) noexcept
{
    using namespace componentclock;
    static const auto real = reinterpret_cast<int (*)(clockid_t, struct timespec *)>(
        dlsym(RTLD_NEXT, "clock_gettime"));
    const int r = real(clock, t);
    const uintptr_t caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    if (r != 0 || clock != CLOCK_MONOTONIC || caller < g_from.load() || caller >= g_to.load())
        return r;
    const int64_t ns = int64_t(t->tv_sec) * 1000000000 + t->tv_nsec + int64_t(g_aheadMs.load()) * 1000000;
    t->tv_sec = time_t(ns / 1000000000);
    t->tv_nsec = long(ns % 1000000000);
    return r;
}

// Puts the clock of the loaded object that holds `symbol` (the component)
// forward; its clock is the real one again when this goes.
class ComponentClock {
public:
    explicit ComponentClock(const void *symbol)
    {
        struct Search {
            uintptr_t at, from, to;
        } search{reinterpret_cast<uintptr_t>(symbol), 0, 0};
        dl_iterate_phdr(
            [](dl_phdr_info *info, size_t, void *data) {
                auto *s = static_cast<Search *>(data);
                uintptr_t from = UINTPTR_MAX, to = 0;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const auto &ph = info->dlpi_phdr[i];
                    if (ph.p_type != PT_LOAD)
                        continue;
                    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                    from = start < from ? start : from;
                    to = start + ph.p_memsz > to ? start + ph.p_memsz : to;
                }
                if (s->at < from || s->at >= to)
                    return 0;
                s->from = from;
                s->to = to;
                return 1;
            },
            &search);
        componentclock::g_aheadMs = 0;
        componentclock::g_from = search.from;
        componentclock::g_to = search.to;
    }
    ~ComponentClock()
    {
        componentclock::g_to = 0;
        componentclock::g_from = 0;
        componentclock::g_aheadMs = 0;
    }
    ComponentClock(const ComponentClock &) = delete;
    ComponentClock &operator=(const ComponentClock &) = delete;

    bool found() const { return componentclock::g_to.load() != 0; }
    void advance(std::chrono::milliseconds by)
    {
        componentclock::g_aheadMs += int32_t(by.count());
    }
};
