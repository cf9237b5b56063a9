// Shows the keyboard handler at work: writes a small key map, feeds key
// presses and releases through a FIFO that stands in for the keypad's event
// device, and prints what the QWS server receives and what the LED and
// buzzer brightness files get.

#include "at91sam926xkbdhandler.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "tempdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWSServer>

#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Prints each key event the server passes to it, which makes the result of an injected input event
// visible on standard output while main() processes events.
class PrintingFilter : public QWSServer::KeyboardFilter
{
public:
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool autoRepeat) override
    {
        // Only printable ASCII is shown as itself: 0x0031 gives '1', while 0x0008 or 0xFFFF gives
        // '?', so that control characters cannot disturb the output.
        const char ch = unicode >= 0x20 && unicode < 0x7F ? char(unicode) : '?';
        std::printf("    server receives: unicode 0x%04x '%c', key 0x%08x, modifiers 0x%08x, %s%s\n",
                    unsigned(unicode), ch, unsigned(keycode), unsigned(modifiers),
                    isPress ? "press" : "release", autoRepeat ? ", auto-repeat" : "");
        // True tells the QWS server that the event is dealt with, so it goes no further than this
        // filter.
        return true;
    }
};

// Writes each newline as a backslash and an n, which keeps what a brightness file received on one
// line of output.
std::string escaped(const std::string &s)
{
    std::string out;
    for (char c : s)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // GuiServer makes this process the QWS server itself; the filter below needs that.
    QApplication app(argc, argv, QApplication::GuiServer);
    QWSServer::addKeyboardFilter(new PrintingFilter);

    const TempDir tmp("kbddemo");
    if (tmp.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string &dir = tmp.path();
    const std::vector<std::string> files = {"led-key1", "led-shift", "buzzer"};
    for (const std::string &f : files)
        std::ofstream(dir + "/" + f);

    const std::string map =
        "<keyboard>\n"
        "  <buzzer><path>" + dir + "/buzzer</path></buzzer>\n"
        "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
        "       <buzzer>on</buzzer><led>" + dir + "/led-key1</led></key>\n"
        "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>\n"
        "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>\n"
        "       <led>" + dir + "/led-shift</led></modifier>\n"
        "</keyboard>\n";
    useKeyMap(tmp, map);
    std::printf("key map %s/keymap.xml:\n%s\n", dir.c_str(), map.c_str());

    const std::string device = dir + "/event0";
    useFifoDevice(device);

    int status = 0;
    {
        AT91SAM926xKbdHandler handler;
        // Opening a FIFO for writing without blocking fails with ENXIO while nobody has it open
        // for reading, so this has to come after the handler's construction. After a failed open
        // every write below fails too and the exit status becomes 1.
        const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK);

        struct Step { const char *what; uint16_t code; int32_t value; };
        const Step steps[] = {
            {"KEY_1 press", KEY_1, 1},
            {"KEY_1 release", KEY_1, 0},
            {"KEY_LEFTSHIFT press", KEY_LEFTSHIFT, 1},
            {"KEY_A press", KEY_A, 1},
            {"KEY_A release", KEY_A, 0},
            {"KEY_LEFTSHIFT release", KEY_LEFTSHIFT, 0},
        };
        // Length of each file at the last look; a file not looked at yet counts as 0.
        std::map<std::string, size_t> seen;
        for (const Step &s : steps) {
            const std::string e = inputEvent(EV_KEY, s.code, s.value);
            std::printf("input event: %s (type 1, code %u, value %d)\n", s.what, unsigned(s.code),
                        int(s.value));
            std::fflush(stdout);
            if (write(writer, e.data(), e.size()) != ssize_t(e.size()))
                status = 1;
            // app.exec() is never called, so events are dispatched here, and the filter's lines
            // come out before the files are read.
            QCoreApplication::processEvents();
            std::fflush(stdout);
            for (const std::string &f : files) {
                const std::string all = tmp.read(f);
                // Prints just the added text: a file that grew from 4 to 8 bytes shows its last 4.
                // The comparison also keeps substr() from throwing on a file that became shorter.
                if (all.size() > seen[f])
                    std::printf("    %-9s gets \"%s\"\n", f.c_str(),
                                escaped(all.substr(seen[f])).c_str());
                seen[f] = all.size();
            }
        }
        close(writer);
    }
    return status;
}
