/*
 * The slot table: reserving a slot, and what a slot's words say.
 */
#include "commandslots.h"
#include "msticks.h"
#include "plcShell.h"

#include <string.h>

CommandSlot all_blocks[kSlotCount];

void copyText(char *to, const char *from, size_t size)
{
    size_t n = 0;
    while (n + 1 < size && from[n])
        ++n;
    memcpy(to, from, n);
    to[n] = 0;
}

uint32_t graceMs(const CommandSlot &slot)
{
    uint32_t period = atomicLoad(&slot.ownerPeriod);
    return period > 333u ? 3u * period : 1000u;
}

uint32_t goneMs(const CommandSlot &slot)
{
    uint32_t period = atomicLoad(&slot.ownerPeriod);
    return period > 3333u ? 3u * period : 10000u;
}

extern "C" int32_t alloc_bl(void)
{
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        if (atomicSwap(&all_blocks[i].state, kSlotFree, kSlotReserved))
            return i;
    }
    return 0;
}

bool stopRequested(CommandSlot &slot)
{
    BlockId who = atomicLoad(&slot.stopFor);
    return who != 0 && who == atomicLoad(&slot.owner);
}

bool abortRequested(CommandSlot &slot)
{
    BlockId who = atomicLoad(&slot.abortFor);
    return who != 0 && who == atomicLoad(&slot.owner);
}

bool pastTimeLimit(CommandSlot &slot, uint32_t tick)
{
    const int32_t limit = atomicLoad(&slot.timeLimit);
    return limit > 0 && silentFor(atomicLoad(&slot.since), tick, uint32_t(limit));
}

void endSlot(CommandSlot &slot, int32_t status, bool timedOut)
{
    atomicStore(&slot.status, status);
    atomicStore(&slot.timedOut, int32_t(timedOut));
    atomicStore(&slot.state, kSlotEnded);
}

bool ownerGone(CommandSlot &slot, uint32_t tick)
{
    if (!silentFor(atomicLoad(&slot.ownerSeen), tick, goneMs(slot)))
        return false;
    return !atomicLoad(&slot.claimant) || silentFor(atomicLoad(&slot.claimSeen), tick, graceMs(slot));
}

void freeIfOwnerGone(CommandSlot &slot, uint32_t tick)
{
    if (atomicLoad(&slot.state) != kSlotEnded || !ownerGone(slot, tick))
        return;
    atomicStore(&slot.pending[0], char(0));
    atomicSwap(&slot.state, kSlotEnded, kSlotFree);
}
