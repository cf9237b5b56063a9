/*
 * The records of started commands, which the command worker looks after:
 * each a command's helper with its report and output pipes, and the
 * helpers that have announced their end, reaped by their pid.
 *
 * C++98; private to the library; the worker's thread only (and the
 * unload's, after the worker has ended).
 */
#ifndef PLCSHELL_COMMANDPROCESSES_H
#define PLCSHELL_COMMANDPROCESSES_H

#include "commandstart.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* A started command from the runtime's side: its helper, the report pipe
   and the output pipe. A record belongs to a slot while the slot's
   command runs. When the slot lets go of the command, the report pipe is
   closed (the helper leaves, or stays as a subreaper, or sees a pending
   end of the session through, and announces its end in any case); what a
   daemon still writes into the output is read and dropped by the record
   on its own, until the daemon closes it or a new command needs the
   record. */
enum ProcessUse {
    ProcessFree = 0,
    ProcessTaken = 1,       /* a slot's, or being filled */
    ProcessLeft = 2         /* a daemon's output, the worker's alone */
};

/* Nine running commands and the outputs of daemons that their commands
   left behind. When all are in use, the output held longest goes. */
const int kProcessCount = 32;

struct CommandProcess {
    int32_t use;
    pid_t helper;               /* to be asked to end the command; 0 once its report has closed */
    int report;                 /* -1 once closed */
    int out;                    /* -1 once closed */
    CommandReport words;
    bool ended;                 /* the command's shell has ended */
    bool outAtEnd;              /* end of file on the output */
    size_t toDeliver;           /* once ended: bytes left in the pipe from before the end */
    uint32_t leftAt;            /* ms tick when it became the worker's alone */
};

/* A free record, taken; null when all are in use. */
CommandProcess *takeProcess();
void freeProcess(CommandProcess &p);

/* Reads what the helper has reported so far; the command has ended once
   its status is in or the report has closed. */
void watchReport(CommandProcess &p);

/* The slot lets go of the command: its helper leaves (or stays for its
   own duties) and reports no more; a daemon's output stays to be read. */
void leaveProcess(CommandProcess &p, uint32_t now);

/* With every record taken, the output of the daemon left longest goes:
   a new command must be able to start. */
bool evictOldestOutput();

/* Reaps the helpers announced so far; `lookForMore`: reads the end pipe
   for further announcements first (an idle pass leaves it alone when its
   pause found nothing there). */
void reapEndedHelpers(uint32_t tick, bool lookForMore);

/* The end pipe, while there is room for the announcements it may bring;
   else -1. */
int helperEndsToWatch();

/* STATUS of SYSEXECUTE3 from the helper's report: the exit code, or
   128 + the signal that ended the shell, as shells report it; -1 when no
   shell ran. */
int32_t commandStatus(const CommandProcess &p);

/* Runs `command` through the shell with its standard output on a pipe
   and /dev/null as its standard input, at the lowest priority unless the
   command sets its own ("nice " in it). The text goes to the shell as one
   argument, so any shell syntax works. False when no pipe or process
   could be made. */
bool spawn(CommandProcess &p, char *command, bool errorLines);

/* The outputs of daemons, read and dropped; a record is freed when its
   daemon closes the output. */
void serveLeftProcesses();

/* The library is going away: every record's pipes are closed. */
void dropAllProcesses();

/* Reaps the helpers that leave as the library lets go of their commands,
   for at most `patienceMs` from `since`. */
void awaitLeavingHelpers(uint32_t since, uint32_t patienceMs);

#endif
