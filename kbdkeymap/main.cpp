// kbdkeymap: checks, shows and tries out key maps of the panel's keyboard
// driver, and finds the scancodes of a new keypad.

#include "commands.h"

#include <locale.h>
#include <stdio.h>
#include <string.h>

int usage()
{
    fputs("usage: kbdkeymap check [--werror] [--files] FILE...\n"
          "       kbdkeymap show [--tsv] FILE\n"
          "       kbdkeymap try [--live] [--events RECORDING] FILE [[+|-]SCANCODE...] [unplug]\n"
          "       kbdkeymap learn [-m FILE] [--skeleton] [DEVICE]\n"
          "       kbdkeymap install [--werror] [--files] FILE [TARGET]\n"
          "       kbdkeymap --version\n",
          stderr);
    return exitTrouble;
}

int main(int argc, char **argv)
{
    // File names and texts in the user's encoding, as a Qt application has
    // them (Qt's own application object does the same).
    setlocale(LC_ALL, "");
    if (argc < 2)
        return usage();
    const char *command = argv[1];
    if (strcmp(command, "check") == 0)
        return checkCommand(argc - 1, argv + 1);
    if (strcmp(command, "show") == 0)
        return showCommand(argc - 1, argv + 1);
    if (strcmp(command, "try") == 0)
        return tryCommand(argc - 1, argv + 1);
    if (strcmp(command, "learn") == 0)
        return learnCommand(argc - 1, argv + 1);
    if (strcmp(command, "install") == 0)
        return installCommand(argc - 1, argv + 1);
    if (strcmp(command, "--version") == 0) {
        printf("kbdkeymap %s\n", KBDKEYMAP_VERSION);
        return exitOk;
    }
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0) {
        usage();
        return exitOk;
    }
    fprintf(stderr, "kbdkeymap: unknown command \"%s\"\n", command);
    return usage();
}
