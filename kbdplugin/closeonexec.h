#ifndef CLOSEONEXEC_H
#define CLOSEONEXEC_H

// open() for the plug-in's own descriptors: the QWS server of the panel is
// also the PLC runtime, which starts shell commands, and none of them may
// inherit the keypad device (a command could inject key events through it)
// or the LED and buzzer files. Same result as open(); the descriptor is
// close-on-exec.
int openCloseOnExec(const char *path, int flags);

#endif // CLOSEONEXEC_H
