/*
 * The bodies of the command blocks SYSEXECUTE2 and SYSEXECUTE3: what an
 * execution of a block does with its instance and its slot. A block never
 * waits: it reserves a slot and asks the worker for the start, hands on
 * the line the worker left in the slot, and sees the end once the worker
 * has ended the slot. SYSEXECUTE3 runs its commands from the same slots
 * and keeps the command's status in the slot until its block has seen the
 * end.
 *
 * Instances are known by their address. An online change may move an
 * instance while its command runs: a block at another address that
 * presents a slot's handle takes the slot over once the slot's owner has
 * not executed for a grace time (graceMs: a second, or three of the
 * owner's execution intervals); until then it sees no line. A copy of an
 * instance whose original goes on executing sees done and handle 0 at its
 * first execution after the original has executed again. An ended
 * command whose owner has not executed for ten seconds, or three of its
 * execution intervals (goneMs), and that no moved instance claims gives
 * its slot back, its last lines with it. A block's interval goes with it
 * from one command to its next, so that a slow task's next command is
 * waited for as long as its last.
 */
#include "commandslots.h"
#include "externalcalls.h"
#include "msticks.h"
#include "plcShell.h"
#include "plcShell_p.h"

namespace {

/* The fields that SYSEXECUTE2 and SYSEXECUTE3 instances share. */
struct BlockView {
    const char *command;        /* 256 bytes, maybe unterminated */
    char *line;                 /* 256 bytes */
    uint8_t *done;
    int32_t *slot;
};

/* The block at `self` presents the handle of a slot that `owner` holds.
   True when it has taken the slot over as the owner moved; otherwise the
   block's state says what it learnt (done, or nothing yet). */
bool takeOverMovedSlot(const BlockView &block, CommandSlot &slot, BlockId self, BlockId owner, uint32_t now)
{
    if (atomicLoad(&slot.formerOwner) == self || atomicLoad(&slot.copy) == self) {
        /* The slot went to another block after this one's command was
           over, or this block is a copy of an owner that executes. */
        *block.done = 1;
        *block.slot = 0;
        return false;
    }
    if (silentFor(atomicLoad(&slot.ownerSeen), now, graceMs(slot))
        && atomicSwap(&slot.owner, owner, self)) {
        atomicStore(&slot.ownerSeen, now);
        atomicStore(&slot.ownerPeriod, uint32_t(0));
        atomicStore(&slot.claimant, BlockId(0));
        return true;
    }
    atomicStore(&slot.claimSeen, now);
    atomicStore(&slot.claimant, self);
    return false;
}

void noteOwnerExecuted(CommandSlot &slot, uint32_t now)
{
    const uint32_t seen = atomicLoad(&slot.ownerSeen);
    atomicStore(&slot.ownerPeriod, int32_t(now - seen) > 0 ? now - seen : 0u);
    atomicStore(&slot.ownerSeen, now);
    /* The owner lives on: whoever else presented its handle is a copy. */
    BlockId claimant = atomicLoad(&slot.claimant);
    if (claimant) {
        atomicStore(&slot.copy, claimant);
        atomicSwap(&slot.claimant, claimant, BlockId(0));
    }
}

/* The interval between the last two executions of the block at `self`
   that a slot has seen, from the slot it held last (a slot keeps its last
   owner until another block takes it); 0 when none knows the block. A
   block's next command is waited for by the same rules as its last. */
uint32_t lastExecutionInterval(BlockId self)
{
    uint32_t period = 0;
    uint32_t latest = 0;
    bool found = false;
    for (int i = kFirstSlot; i < kSlotCount; ++i) {
        CommandSlot &slot = all_blocks[i];
        if (atomicLoad(&slot.owner) != self)
            continue;
        const uint32_t seen = atomicLoad(&slot.ownerSeen);
        if (!found || int32_t(seen - latest) > 0) {
            found = true;
            latest = seen;
            period = atomicLoad(&slot.ownerPeriod);
        }
    }
    return period;
}

/* What SYSEXECUTE3 asks of a command beyond SYSEXECUTE2. */
struct StatusRequest {
    bool errorLines;
    int32_t timeLimit;          /* ms; 0: none */
    uint32_t since;             /* ms tick from which the limit counts */
};

/* Reserves a slot for the block's command and marks it for starting.
   0 when no slot is free now. */
int32_t startBlock(const BlockView &block, BlockId self, const StatusRequest *request)
{
    int32_t handle = alloc_bl();
    if (handle == 0)
        return 0;
    const uint32_t period = lastExecutionInterval(self);
    CommandSlot &slot = all_blocks[handle];
    /* A stop request that the slot's previous owner makes late names
       that owner, so it cannot stop this command. */
    atomicStore(&slot.stopFor, BlockId(0));
    atomicStore(&slot.abortFor, BlockId(0));
    atomicStore(&slot.formerOwner, atomicLoad(&slot.owner));
    atomicStore(&slot.claimant, BlockId(0));
    atomicStore(&slot.copy, BlockId(0));
    atomicStore(&slot.ownerSeen, msTick());
    atomicStore(&slot.ownerPeriod, period);
    atomicStore(&slot.owner, self);
    atomicStore(&slot.withStatus, int32_t(request != 0));
    atomicStore(&slot.errorLines, int32_t(request && request->errorLines));
    atomicStore(&slot.timeLimit, request ? request->timeLimit : 0);
    atomicStore(&slot.since, request ? request->since : 0u);
    atomicStore(&slot.status, int32_t(-1));
    atomicStore(&slot.timedOut, int32_t(0));
    copyText(slot.command, block.command, kTextSize);
    atomicStore(&slot.pending[0], char(0));
    /* The worker touches nothing of a reserved slot, but a clean-up
       may have cancelled the reservation: then give the slot back and
       try again at the next call. */
    if (!atomicSwap(&slot.state, kSlotReserved, kSlotStart)) {
        atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return 0;
    }
    *block.done = 0;
    *block.slot = handle;
    return handle;
}

/* What an execution of a running block found. */
enum BlockOutcome {
    BlockRuns,                  /* a line or nothing yet */
    BlockEnded,                 /* done; the slot's status is the command's */
    BlockLetGo                  /* done without a status of its own: a copy, a
                                   slot taken by another block, a command
                                   closed by a stop or a clean-up */
};

/* One execution of a block that holds a slot (or presents a handle). */
BlockOutcome serveBlock(const BlockView &block, BlockId self, bool withStatus, bool abort, int32_t *status,
                        bool *timedOut)
{
    block.line[0] = 0;
    int32_t handle = *block.slot;
    if (handle < kFirstSlot || handle >= kSlotCount)
        return BlockRuns;

    CommandSlot &slot = all_blocks[handle];
    if ((atomicLoad(&slot.withStatus) != 0) != withStatus) {
        /* A command of the other block type: never this block's, not even
           as a moved instance (an online change keeps an instance's type). */
        *block.done = 1;
        *block.slot = 0;
        return BlockLetGo;
    }
    const uint32_t now = msTick();
    BlockId owner = atomicLoad(&slot.owner);
    if (owner != self) {
        if (!takeOverMovedSlot(block, slot, self, owner, now))
            return *block.slot == 0 ? BlockLetGo : BlockRuns;
    } else {
        noteOwnerExecuted(slot, now);
    }
    if (block.command[0] == 0)
        atomicStore(&slot.stopFor, self);
    else if (abort)
        atomicStore(&slot.abortFor, self);

    int32_t state = atomicLoad(&slot.state);
    char first = atomicLoad(&slot.pending[0]);
    if ((state == kSlotFree || state == kSlotEnded) && first == 0) {
        *block.done = 1;
        *block.slot = 0;
        if (state != kSlotEnded)
            return BlockLetGo;
        /* The worker wrote them before it marked the slot ended, and the
           slot stays this block's until it is given back here. */
        *status = atomicLoad(&slot.status);
        *timedOut = atomicLoad(&slot.timedOut) != 0;
        atomicSwap(&slot.state, kSlotEnded, kSlotFree);
        return BlockEnded;
    }
    if (first) {
        /* The worker fills the rest of the line before its first byte and
           leaves the line alone until the first byte is 0 again. */
        copyText(block.line + 1, slot.pending + 1, kTextSize - 1);
        block.line[0] = first;
        /* Taken over since the owner test: the line is not ours. */
        if (atomicLoad(&slot.owner) != self) {
            block.line[0] = 0;
            return BlockRuns;
        }
        atomicStore(&slot.pending[0], char(0));
    }
    return BlockRuns;
}

/* A SYSEXECUTE3 block that waited for a slot is done without one. */
void endWithoutSlot(PlcStatusCommandBlock *instance, bool timedOut)
{
    instance->waitingSince = 0;
    instance->done = 1;
    instance->status = -1;
    instance->timedOut = timedOut;
}

/* An execution of a SYSEXECUTE3 block without a slot: starts its command
   when it has one, waiting for a slot as long as its time limit lets it. */
void startStatusBlock(PlcStatusCommandBlock *instance, const BlockView &block, BlockId self)
{
    instance->line[0] = 0;
    const bool wanted = instance->command[0] != 0 && !instance->abort;
    const uint32_t waitingSince = instance->waitingSince;
    if (!wanted) {
        /* Given up while waiting for a slot. */
        if (waitingSince)
            endWithoutSlot(instance, false);
        return;
    }
    const uint32_t now = msTick();
    const uint32_t since = waitingSince ? waitingSince : waitTick(now);
    const int32_t limit = instance->timeout > 0 ? instance->timeout : 0;
    StatusRequest request = { instance->errorLines != 0, limit, since };
    if (startBlock(block, self, &request)) {
        instance->waitingSince = 0;
        instance->status = 0;
        instance->timedOut = 0;
        return;
    }
    if (limit && silentFor(since, now, uint32_t(limit))) {
        /* No slot for longer than the time limit. */
        endWithoutSlot(instance, true);
        return;
    }
    instance->waitingSince = since;
    instance->done = 0;
}

} // namespace

extern "C" void sysexecute2__main(SysExecute2Params *params)
{
    CallInside inside;
    if (!inside.admitted())
        return;
    PlcCommandBlock *instance = params->instance;
    const BlockView block = { instance->command, instance->output, &instance->done, &instance->slot };
    const BlockId self = reinterpret_cast<BlockId>(instance);
    if (instance->slot == 0 && instance->command[0]) {
        startBlock(block, self, 0);
        return;
    }
    int32_t status;
    bool timedOut;
    serveBlock(block, self, false, false, &status, &timedOut);
}

extern "C" void sysexecute3__main(SysExecute3Params *params)
{
    CallInside inside;
    if (!inside.admitted())
        return;
    PlcStatusCommandBlock *instance = params->instance;
    const BlockView block = { instance->command, instance->line, &instance->done, &instance->slot };
    const BlockId self = reinterpret_cast<BlockId>(instance);
    if (instance->slot == 0) {
        startStatusBlock(instance, block, self);
        return;
    }
    int32_t status = -1;
    bool timedOut = false;
    switch (serveBlock(block, self, true, instance->abort != 0, &status, &timedOut)) {
    case BlockEnded:
        instance->status = status;
        instance->timedOut = timedOut;
        break;
    case BlockLetGo:
        instance->status = -1;
        instance->timedOut = 0;
        break;
    case BlockRuns:
        break;
    }
}
