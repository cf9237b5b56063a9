// The key events that reach a QWS server, printed one a line on standard
// output for whoever drives the server (tests, the board's guest, an
// integrator's trial):
//
//   key: unicode=0x0031 key=0x00000031 modifiers=0x00000000 press
//
// A keyboard filter that lets every event through.
#pragma once

#include <QWSServer>

#include <cstdio>

namespace plcrt {

class KeyEcho : public QWSServer::KeyboardFilter {
public:
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool autoRepeat) override
    {
        std::printf("key: unicode=0x%04X key=0x%08X modifiers=0x%08X %s%s\n", unsigned(unicode),
                    unsigned(keycode), unsigned(modifiers), isPress ? "press" : "release",
                    autoRepeat ? " (repeat)" : "");
        std::fflush(stdout);
        return false;
    }
};

} // namespace plcrt
