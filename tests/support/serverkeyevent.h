/*
 * Holds one key event as a plain value that tests compare field by field, with a PrintTo that
 * gtest finds by argument-dependent lookup, so a failed comparison shows readable text instead of
 * raw bytes.
 */
#ifndef TEST_SUPPORT_SERVERKEYEVENT_H
#define TEST_SUPPORT_SERVERKEYEVENT_H

// A key event as a keyboard handler hands it to the QWS server
// (QWSKeyboardHandler::processKeyEvent's arguments), printed by gtest.

#include <cstdio>
#include <ostream>
#include <string>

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

inline std::string describe(const ServerKeyEvent &e)
{
    char text[128];
    // The width is only a minimum: unicode 0x41 prints as 0x0041, while -1, cast to unsigned,
    // prints as 0xffffffff.
    std::snprintf(text, sizeof text, "{unicode 0x%04x, key 0x%08x, modifiers 0x%08x, %s%s}",
                  unsigned(e.unicode), unsigned(e.keycode), unsigned(e.modifiers),
                  e.isPress ? "press" : "release", e.autoRepeat ? ", auto-repeat" : "");
    return text;
}

inline void PrintTo(const ServerKeyEvent &e, std::ostream *os)
{
    *os << describe(e);
}

#endif
