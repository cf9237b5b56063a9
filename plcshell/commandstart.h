/*
 * Starting a shell command from the runtime's process, whatever that
 * process has set up for itself, and learning when and how it ended.
 *
 * The runtime is a multi-threaded process that may ignore SIGPIPE or
 * SIGCHLD, reap its children from a SIGCHLD handler, run as PID 1 or as a
 * child subreaper, and may be killed as a process group by a command that
 * runs `kill 0`. So a command is never the runtime's direct child:
 *
 *   runtime (worker or PLC task)
 *     `- intermediate: all signals blocked, SIGCHLD at its default, no
 *        descriptor of the runtime but the report pipe and the command's
 *        own; it waits for the command by pid and writes the command's
 *        pid and then its wait status into the report pipe
 *          `- command: a session and process group of its own, every
 *             signal at its default disposition, an empty signal mask,
 *             and standard input, output and error as asked for
 *
 * The intermediate is the runtime's own child, and the starter reaps it
 * by its pid once its report pipe has closed, which it does only when it
 * ends. Normally it ends right after its report: what the command left
 * running (`daemon &`) is init's. When the runtime is PID 1 or a child
 * subreaper, such orphans would come back to the runtime, so the
 * intermediate is a subreaper itself: it reaps them, and ends, closing
 * the report pipe, when the last of them has ended. Nobody in the
 * runtime ever waits for "any child". An intermediate whose starter is
 * gone (the library unloaded while its command ran) is left to the
 * runtime's own reaping, or to the runtime's end.

 * Nothing here allocates; between fork and exec only async-signal-safe
 * calls are made. C++98; any thread may start commands.
 */
#ifndef PLCSHELL_COMMANDSTART_H
#define PLCSHELL_COMMANDSTART_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* What to run and where its standard descriptors go. */
struct CommandStart {
    const char *path;       /* the program's full path */
    char *const *argv;
    bool nullInput;         /* standard input from /dev/null; else the runtime's */
    int output;             /* standard output: this descriptor, or -1 for the runtime's */
    int errorOutput;        /* standard error: this descriptor, or -1 for the runtime's */
};

/* A started command as its starter sees it. */
struct StartedCommand {
    pid_t middle;           /* the intermediate, the starter's child, to reap
                               by pid once the report pipe has closed */
    int report;             /* read end of the report pipe, >= 3 */
    bool adoptsOrphans;     /* the intermediate is a subreaper that ends
                               after all the command left behind */
};

/* Starts the command. False, with nothing left open and no process
   made, when no pipe or process could be made. */
bool startCommand(const CommandStart &how, StartedCommand *started);

/* The report as it comes in: the command's pid (-1: the intermediate
   could not start it), then its wait status. */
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
/* The command never ran: no process could be made for it. */
inline bool reportStartFailed(const CommandReport &r)
{
    return reportHasPid(r) && r.words[0] < 0;
}

/* Reaps the starter's child by its pid without waiting. True when it is
   gone: reaped here, or already reaped by somebody else (a runtime that
   ignores SIGCHLD or reaps from a handler). */
bool reapStartedChild(pid_t middle);

/* A pipe with both ends close-on-exec and numbered 3 or above, so that
   neither can become a standard descriptor of a command by accident. */
bool makeCommandPipe(int fds[2]);

#endif
