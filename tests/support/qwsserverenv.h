#ifndef TEST_SUPPORT_QWSSERVERENV_H
#define TEST_SUPPORT_QWSSERVERENV_H

// The tests run inside a QWS server process: a QApplication of type
// GuiServer exists for the whole test program, and a keyboard filter
// records every key event that reaches the server.

#include <ostream>
#include <string>
#include <vector>

struct ServerKeyEvent
{
    int unicode;
    int keycode;
    int modifiers;
    bool isPress;
    bool autoRepeat;

    bool operator==(const ServerKeyEvent &o) const
    {
        return unicode == o.unicode && keycode == o.keycode && modifiers == o.modifiers
               && isPress == o.isPress && autoRepeat == o.autoRepeat;
    }
};

std::string describe(const ServerKeyEvent &e);

inline void PrintTo(const ServerKeyEvent &e, std::ostream *os)
{
    *os << describe(e);
}

// Key events the server has received since the last clearServerKeyEvents().
const std::vector<ServerKeyEvent> &serverKeyEvents();
void clearServerKeyEvents();

// Runs the server's event loop until nothing is pending.
void pumpEvents();

#endif
