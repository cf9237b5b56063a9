/*
 * Starting a shell command from the runtime's process, whatever that
 * process has set up for itself and however large it is, and learning
 * when and how it ended.
 *
 * The runtime is a multi-threaded process, on the panel also the QWS
 * server, that may ignore SIGPIPE or SIGCHLD, reap its children from a
 * SIGCHLD handler, run as PID 1 or as a child subreaper, and may be killed
 * as a process group by a command that runs `kill 0`. A command is
 * therefore never the runtime's direct child, and no copy of the runtime
 * waits for it: the component starts the small program plcshellrun,
 * installed beside libPlcShell.so.1, with vfork and exec, which costs the
 * same however much memory the runtime holds (see commandhelper.h and
 * plcshellrun.c for what the helper does).
 *
 *   runtime (worker or PLC task)
 *     `- plcshellrun: the runtime's child; reports the command's pid once
 *        the command has exec'd in a session of its own, then its wait
 *        status; ends after the command (as a subreaper, after all the
 *        command left running), or as soon as the runtime lets go of it
 *          `- command: /bin/sh -c ... (through /bin/nice when asked)
 *
 * Every helper writes its pid into one end pipe just before it ends; the
 * worker reaps each announced helper by its pid, so that the runtime
 * holds nothing of a command it has let go of, and nobody in the runtime
 * ever waits for "any child".
 *
 * Nothing here allocates; between vfork and exec only system calls are
 * made. C++98; any thread may start commands.
 */
#ifndef PLCSHELL_COMMANDSTART_H
#define PLCSHELL_COMMANDSTART_H

#include "commandhelper.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* Finds the helper beside the library (called when the library is
   entered, before any command). Says once on standard error when it is
   not there: every command then fails. */
void locateCommandHelper();

/* Opens the end pipe that every helper writes into, if it is not open;
   false when it cannot be made. The component keeps it open until it is
   unloaded. */
bool prepareCommandStarts();

/* What to run and where its standard descriptors go. */
struct CommandStart {
    char *command;          /* the shell command, for /bin/sh -c */
    bool niced;             /* through /bin/nice -n 20 */
    bool nullInput;         /* standard input from /dev/null; else the runtime's */
    int output;             /* standard output: this descriptor, or -1 for the runtime's */
    int errorOutput;        /* standard error: this descriptor, or -1 for the runtime's */
};

/* A started command as its starter sees it. */
struct StartedCommand {
    pid_t helper;           /* the runtime's child */
    int report;             /* read end of the report pipe, >= 3 */
    bool adoptsOrphans;     /* the helper stays for what the command leaves */
};

/* Starts the helper for the command. False, with nothing left open and no
   process made, when no pipe or process could be made. */
bool startCommand(const CommandStart &how, StartedCommand *started);

/* Tells a helper to end everything in its command's session (SIGTERM,
   SIGKILL after the grace), which it does also once it has been let go. */
void endCommandSession(pid_t helper);

/* The report as it comes in: the command's pid (or a code of
   commandhelper.h), then its wait status (or the errno). */
struct CommandReport {
    int32_t words[2];
    size_t got;             /* bytes of words[] received */
    bool closed;            /* end of file on the report pipe */
};

void clearReport(CommandReport *report);

/* Reads the report pipe until the wait status is in, the pipe has nothing
   more for now (a descriptor without O_NONBLOCK waits instead), or it has
   closed; past the status, it looks for the end of the pipe. False once
   the pipe has closed (report->closed). */
bool readReport(int fd, CommandReport *report);

inline bool reportHasPid(const CommandReport &r) { return r.got >= 4; }
inline bool reportHasStatus(const CommandReport &r) { return r.got >= 8; }
/* The command never ran: no helper or no shell could be started. */
inline bool reportStartFailed(const CommandReport &r)
{
    return reportHasPid(r) && r.words[0] < 0;
}

/* Reaps a helper by its pid without waiting. True when it is gone: reaped
   here, or already reaped by somebody else (a runtime that ignores
   SIGCHLD or reaps from a handler). */
bool reapHelper(pid_t helper);

/* The read end of the end pipe (non-blocking), or -1 while there is none. */
int helperEndsPipe();

/* Reads the next announced end, if one is waiting. */
bool nextHelperEnd(PlcShellHelperEnd *end);

/* Helpers that leave at once when let go, started and not yet announced:
   the unload waits for them (bounded). */
int32_t helpersToAwait();

/* The library is going away: closes the end pipe. Helpers that end later
   are left to the runtime. */
void closeCommandStarts();

/* A pipe with both ends close-on-exec and numbered 3 or above, so that
   neither can become a standard descriptor of a command by accident. */
bool makeCommandPipe(int fds[2]);

#endif
