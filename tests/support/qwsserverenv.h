#ifndef TEST_SUPPORT_QWSSERVERENV_H
#define TEST_SUPPORT_QWSSERVERENV_H

// The tests run inside a QWS server process: a QApplication of type
// GuiServer exists for the whole test program, and a keyboard filter
// records every key event that reaches the server.

#include "serverkeyevent.h"

#include <vector>

// Key events the server has received since the last clearServerKeyEvents().
const std::vector<ServerKeyEvent> &serverKeyEvents();
void clearServerKeyEvents();

// Runs the server's event loop until nothing is pending.
void pumpEvents();

#endif
