#ifndef KBDKEYMAP_COMMANDS_H
#define KBDKEYMAP_COMMANDS_H

// The subcommands of kbdkeymap. Each takes its own arguments (argv[0] is
// the subcommand's name) and returns the process's exit status.

enum ExitStatus {
    exitOk = 0,
    exitProblems = 1, // check found errors
    exitTrouble = 2   // bad arguments, a file or device that cannot be read
};

int checkCommand(int argc, char **argv);
int showCommand(int argc, char **argv);
int tryCommand(int argc, char **argv);
int learnCommand(int argc, char **argv);

// Prints the usage lines to standard error and returns exitTrouble.
int usage();

#endif // KBDKEYMAP_COMMANDS_H
