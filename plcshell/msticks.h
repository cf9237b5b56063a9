/*
 * Millisecond ticks of the monotonic clock, as the component's threads
 * compare them: 32 bits that wrap, compared by their signed difference.
 *
 * C++98; private to the library.
 */
#ifndef PLCSHELL_MSTICKS_H
#define PLCSHELL_MSTICKS_H

#include <stdint.h>
#include <time.h>

inline uint32_t msTickOf(const struct timespec &t)
{
    return uint32_t(t.tv_sec) * 1000u + uint32_t(t.tv_nsec / 1000000);
}

inline uint32_t msTick()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return msTickOf(t);
}

/* Ticks come from several threads: one taken a little before another may
   be the later one, so the difference is taken as signed. */
inline bool silentFor(uint32_t seen, uint32_t now, uint32_t grace)
{
    return int32_t(now - seen) >= int32_t(grace);
}

/* The ms tick of a wait or deadline; never 0, which means none. */
inline uint32_t waitTick(uint32_t tick)
{
    return tick ? tick : 1u;
}

#endif
