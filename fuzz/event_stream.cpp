// Any bytes as the records of the keypad's event device: written into a
// FIFO that one keyboard handler reads as its device, through the QWS
// server's event loop, against a fixed key map whose LEDs and buzzer are
// files of a scratch folder (one LED path is a folder, one lies in a missing
// folder, so that opening them fails). The handler lives for the whole run,
// as in the server: modifier state and open LED files carry over from one
// input to the next.
//
// Properties: the handler drains its device (it never stops reading while
// records wait), and every key event that reaches the server carries a Qt
// key of the key map and only modifier bits of the key map.

#include "at91sam926xkbdhandler.h"
#include "fuzzsupport.h"
#include "qwsserver.h"

#include <QCoreApplication>
#include <QWSServer>

#include <cstdint>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char keyMap[] =
    "<keyboard>\n"
    "  <buzzer><path>@/buzzer</path></buzzer>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <buzzer>on</buzzer><led>@/led1</led></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode>\n"
    "       <led>@/led2</led></key>\n"
    "  <key><scancode>KEY_3</scancode><qtkey>key_f1</qtkey><led>@/ledfolder</led></key>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_9</qtkey><unicode>0x0039</unicode></key>\n"
    "  <key><scancode>KEY_ENTER</scancode><qtkey>key_return</qtkey><buzzer>on</buzzer>\n"
    "       <led>@/missing/led</led></key>\n"
    "  <key><scancode>BTN_0</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>\n"
    "  <key><scancode>KEY_LEFTCTRL</scancode><qtkey>key_control</qtkey></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>\n"
    "       <buzzer>on</buzzer><led>@/ledshift</led></modifier>\n"
    "  <modifier><scancode>KEY_RIGHTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTALT</scancode><modkey>alt</modkey>\n"
    "       <led>@/ledalt</led></modifier>\n"
    "</keyboard>\n";
const char *const brightnessFiles[] = {"buzzer", "led1", "led2", "ledshift", "ledalt"};

const std::set<int> mappedKeys = {Qt::Key_1,      Qt::Key_2, Qt::Key_F1,     Qt::Key_9,
                                  Qt::Key_Return, Qt::Key_A, Qt::Key_Control};
const int mappedModifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

class KeyCheck : public QWSServer::KeyboardFilter
{
public:
    bool filter(int, int keycode, int modifiers, bool, bool) override
    {
        if (!mappedKeys.count(keycode))
            fuzz::fail("key event with Qt key 0x%x, which the key map does not name", keycode);
        if (modifiers & ~mappedModifiers)
            fuzz::fail("key event with modifiers 0x%x", unsigned(modifiers));
        return true; // the server need not deliver it further
    }
};

AT91SAM926xKbdHandler *handler;
int writer = -1;

int queuedBytes()
{
    int n = 0;
    if (ioctl(writer, FIONREAD, &n) != 0)
        fuzz::fail("FIONREAD on the device FIFO failed");
    return n;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::startQwsServer();
    QWSServer::addKeyboardFilter(new KeyCheck);

    const std::string dir = fuzz::scratchDir();
    std::string map = keyMap;
    for (size_t at; (at = map.find('@')) != std::string::npos;)
        map.replace(at, 1, dir);
    fuzz::writeFile(dir + "/keymap.xml", map.data(), map.size());
    for (const char *name : brightnessFiles)
        fuzz::writeFile(dir + "/" + name, "", 0);
    mkdir((dir + "/ledfolder").c_str(), 0700);
    const std::string device = dir + "/event0";
    if (mkfifo(device.c_str(), 0600) != 0)
        fuzz::fail("cannot make the device FIFO %s", device.c_str());

    setenv("AT91SAM926x_KBD_CONF_FILE", (dir + "/keymap.xml").c_str(), 1);
    setenv("AT91SAM926x_KBD_DEV", device.c_str(), 1);
    handler = new AT91SAM926xKbdHandler;
    writer = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer < 0 || handler->keyEntries().size() != 7 || handler->modifierEntries().size() != 4)
        fuzz::fail("the handler did not open its device or load its key map");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The LED and buzzer files would otherwise grow for the whole run.
    for (const char *name : brightnessFiles)
        truncate((fuzz::scratchDir() + "/" + name).c_str(), 0);

    // Each pass of the event loop handles at least one record.
    const size_t passLimit = size / 16 + 8;
    size_t written = 0;
    for (size_t pass = 0;; ++pass) {
        if (written < size) {
            const ssize_t n = write(writer, data + written, size - written);
            if (n > 0)
                written += size_t(n);
        }
        QCoreApplication::processEvents();
        if (written == size && queuedBytes() == 0)
            break;
        if (pass > passLimit)
            fuzz::fail("the handler stopped reading: %d bytes wait in its device", queuedBytes());
    }
    return 0;
}
