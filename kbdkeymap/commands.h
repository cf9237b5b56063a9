#ifndef KBDKEYMAP_COMMANDS_H
#define KBDKEYMAP_COMMANDS_H

#include <QByteArray>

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
int installCommand(int argc, char **argv);

// check's options --werror and --files, up to the first operand (optind);
// false for any other option.
bool readCheckOptions(int argc, char **argv, bool &werror, bool &checkFiles);

// What check says of the key map `text` (named `file` in its lines), on
// standard output; true when it found errors, or warnings with `werror`.
// `checkFiles`: the brightness files are tried too.
bool reportProblems(const char *file, const QByteArray &text, bool checkFiles, bool werror);

// Prints the usage lines to standard error and returns exitTrouble.
int usage();

#endif // KBDKEYMAP_COMMANDS_H
