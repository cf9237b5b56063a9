/*
 * What the source files of libPlcShell share, and nothing else: atomic
 * access to the words that several threads touch, and the few calls by
 * which the component frame starts, stops and unloads the command worker
 * and the ready thread. Each file keeps its own state to itself; another
 * file reaches it only through the calls declared here, or, among the
 * files of command execution, through their own headers: the slot table
 * (commandslots.h), where the IEC side and the worker meet, the worker's
 * process records (commandprocesses.h), the count of calls inside the
 * externals (externalcalls.h) and the millisecond ticks (msticks.h).
 *
 * Threads: the runtime's threads call the frame entries and the IEC
 * externals; ExecThread owns the background commands; RefreshAppStatus
 * owns the LED. They meet only in a few words that are always accessed
 * atomically (slot state, owner and stop request, first byte of a slot's
 * pending line, the clean-up word, the run flag, the reference count).
 * Nobody ever waits for anybody else: the IEC side never blocks (but
 * sysexecute, which waits for its command), and the worker reads its
 * pipes without waiting.
 *
 * C++98; private to the library.
 */
#ifndef PLCSHELL_PLCSHELL_P_H
#define PLCSHELL_PLCSHELL_P_H

#include <stdint.h>

/* ------------------------------------------------------------------ */
/* Atomic access to the shared words                                   */
/* ------------------------------------------------------------------ */

#if defined(__ATOMIC_SEQ_CST)
template <typename T> inline T atomicLoad(T volatile *p)
{
    return __atomic_load_n(p, __ATOMIC_SEQ_CST);
}
template <typename T> inline void atomicStore(T volatile *p, T value)
{
    __atomic_store_n(p, value, __ATOMIC_SEQ_CST);
}
#else
template <typename T> inline T atomicLoad(T volatile *p)
{
    return __sync_fetch_and_add(p, 0);
}
template <typename T> inline void atomicStore(T volatile *p, T value)
{
    __sync_synchronize();
    *p = value;
    __sync_synchronize();
}
#endif

template <typename T> inline bool atomicSwap(T volatile *p, T expected, T value)
{
    return __sync_bool_compare_and_swap(p, expected, value);
}

inline int32_t atomicAdd(int32_t volatile *p, int32_t delta)
{
    return __sync_add_and_fetch(p, delta);
}

/* ------------------------------------------------------------------ */
/* Component frame (component.cpp)                                     */
/* ------------------------------------------------------------------ */

/* The run flag: true from hook 4 until hook 12 or the unload. Both
   threads end at the first test that finds it false. */
bool threadsMayRun();

/* ------------------------------------------------------------------ */
/* Background commands (commandworker.cpp)                             */
/* ------------------------------------------------------------------ */

/* A command worker is running; hook 4 starts another only when not. */
bool commandWorkerActive();

/* The configured application runs: its next stop may close the
   background commands again. */
void allowCommandCleanUp();

/* The configured application does not run: the worker closes every
   background command once per stop, however often this is asked. */
void requestCommandCleanUp();

/* The library is going away after its threads have ended: commands still
   running lose their output with it. */
void dropBackgroundCommands();

/* ------------------------------------------------------------------ */
/* Calls of the IEC externals (externalcalls.cpp)                      */
/* ------------------------------------------------------------------ */

/* The library is going away: PLC tasks inside the IEC externals leave
   them (a sysexecute that waits for its command lets it go on without
   its status), new calls return at once. Waits until none is inside, at
   most a few seconds. */
void endCommandCalls();

/* ------------------------------------------------------------------ */
/* Ready indicator (readyled.cpp)                                      */
/* ------------------------------------------------------------------ */

/* A ready thread is running; hook 4 starts another only when not. */
bool readyThreadActive();

/* The library is going away: cut the ready thread's pause short, and
   keep any ready thread from pausing again. */
void wakeReadyThreadForUnload();

#endif
