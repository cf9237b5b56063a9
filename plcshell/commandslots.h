/*
 * The slot table all_blocks, where the IEC side and the command worker
 * meet: nine command slots (index 0 is never used), each with the
 * command as its block gave it, the line waiting for the block, its state
 * and what tells the slot's owner from a copy or a moved instance.
 *
 * C++98; private to the library.
 */
#ifndef PLCSHELL_COMMANDSLOTS_H
#define PLCSHELL_COMMANDSLOTS_H

#include "plcShell_p.h"

#include <stddef.h>
#include <stdint.h>

/* Slot states besides an open pipe's handle. */
const int32_t kSlotFree = 0;
const int32_t kSlotStart = -1;
const int32_t kSlotReserved = -2;
/* The command has ended; the slot stays its owner's until the owner's
   block has seen the end (or the owner is gone for the grace time), so
   that it cannot be handed to another instance while its owner still
   holds the handle. */
const int32_t kSlotEnded = -3;

const int kFirstSlot = 1;
const int kSlotCount = 10;
const size_t kTextSize = 256;

/* A block is known by the address of its instance: a copy of an
   instance (IEC assignment copies the handle too) has another one, and so
   has an instance that an online change moved. */
typedef uintptr_t BlockId;

struct CommandSlot {
    char command[kTextSize];    /* the command as its block gave it */
    char pending[kTextSize];    /* pending[0] == 0: empty */
    int32_t state;
    BlockId owner;              /* the block that started the command */
    BlockId stopFor;            /* == owner: its block asks for a stop */
    /* Telling a moved instance from a copy, and a vanished owner. */
    uint32_t ownerSeen;         /* ms tick of the owner's last execution */
    uint32_t ownerPeriod;       /* ms between its last two executions */
    BlockId claimant;           /* another block presenting the handle, undecided */
    uint32_t claimSeen;         /* ms tick of the claimant's last execution */
    BlockId copy;               /* a claimant shown to be a copy: the owner executed after it */
    BlockId formerOwner;        /* the owner before the slot was last taken */
    /* A SYSEXECUTE3 command: set by its block before the start. */
    int32_t withStatus;         /* nonzero: the command's status is kept */
    int32_t errorLines;         /* nonzero: standard error goes to the pipe too */
    int32_t timeLimit;          /* ms; 0: none */
    uint32_t since;             /* ms tick from which the time limit counts */
    BlockId abortFor;           /* == owner: its block asks for the command's end */
    /* Written by the worker before the state becomes kSlotEnded. */
    int32_t status;             /* as SYSEXECUTE3 reports it */
    int32_t timedOut;
};

extern CommandSlot all_blocks[kSlotCount];

/* Copies at most size - 1 bytes of a text that may lack its terminator,
   and terminates the copy. */
void copyText(char *to, const char *from, size_t size);

/* How long an owner may go without executing its block before another
   block that presents the slot's handle takes the slot over as the owner
   moved by an online change: one second, or three of the owner's own
   execution intervals when it is executed less often than every third of
   a second. */
uint32_t graceMs(const CommandSlot &slot);

/* How long an owner may go without executing its block, with no other
   block presenting the handle, before it counts as deleted by an online
   change: ten seconds, or three of its execution intervals if longer. A
   program that leaves an instance unexecuted for a while (and collects
   its lines later) is not taken for gone so soon. */
uint32_t goneMs(const CommandSlot &slot);

/* A slot's block has asked for its command to be stopped. */
bool stopRequested(CommandSlot &slot);

/* A slot's SYSEXECUTE3 block has asked for its command's end. */
bool abortRequested(CommandSlot &slot);

/* The time limit of a slot's SYSEXECUTE3 command has passed. */
bool pastTimeLimit(CommandSlot &slot, uint32_t tick);

/* The slot's command is over: its status first, for the block that sees
   the slot ended. */
void endSlot(CommandSlot &slot, int32_t status, bool timedOut);

/* The slot's owner has not executed for goneMs, and no block that presents
   its handle (a moved instance) is about to take it over. */
bool ownerGone(CommandSlot &slot, uint32_t tick);

/* An ended command whose owner has gone gives its slot back, with the
   lines nobody will collect. */
void freeIfOwnerGone(CommandSlot &slot, uint32_t tick);

#endif
