// Any bytes as the records of the keypad's event device: written into a
// pseudo-terminal (raw) that one keyboard handler reads as its device
// through a udev-style link, through the QWS server's event loop, against a
// fixed key map whose LEDs and buzzer are files of a scratch folder (one LED
// path is a folder, one lies in a missing folder, so that opening them
// fails). The handler lives for the whole run, as in the server: modifier
// state, keys held and open LED files carry over from one input to the
// next. An input whose length leaves 15 bytes after its whole records ends
// with the keypad unplugged (the pty closed: the handler hangs up and
// releases what is held) and plugged in again (a new pty behind the link).
//
// Properties: the handler drains its device (it never stops reading while
// records wait), takes a replugged device up again, every key event that
// reaches the server carries a Qt key of the key map (the modifier keys'
// own and those of the keys' levels included) and only modifier bits of
// the key map, no modifier key's event is an auto-repeat, and once the
// keypad is unplugged no LED or buzzer file was left switched on. Records that the pty splits, and
// SYN_DROPPED (the pty cannot tell which keys are down), are part of it.

#include "at91sam926xkbdhandler.h"
#include "filecontent.h"
#include "fuzzsupport.h"
#include "keypadsetup.h"
#include "procfds.h"
#include "qwsserver.h"

#include <QCoreApplication>
#include <QWSServer>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char keyMap[] =
    "<keyboard>\n"
    "  <buzzer><path>@/buzzer</path></buzzer>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <buzzer>on</buzzer><led>@/led1</led>\n"
    "       <shiftqtkey>key_exclam</shiftqtkey><shiftunicode>0x0021</shiftunicode></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode>\n"
    "       <led>@/led2</led><groupswitchqtkey>key_at</groupswitchqtkey></key>\n"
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
    "  <modifier><scancode>KEY_RIGHTALT</scancode><modkey>groupswitch</modkey></modifier>\n"
    "</keyboard>\n";
const char *const brightnessFiles[] = {"buzzer", "led1", "led2", "ledshift", "ledalt"};

const std::set<int> mappedKeys = {Qt::Key_1,      Qt::Key_2,       Qt::Key_F1,     Qt::Key_9,
                                  Qt::Key_Return, Qt::Key_A,       Qt::Key_Control, Qt::Key_Shift,
                                  Qt::Key_Alt,    Qt::Key_Exclam,  Qt::Key_At,      Qt::Key_Mode_switch};
const int mappedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier;

const std::set<int> modifierKeys = {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Mode_switch};

class KeyCheck : public QWSServer::KeyboardFilter
{
public:
    bool filter(int, int keycode, int modifiers, bool, bool autoRepeat) override
    {
        if (!mappedKeys.count(keycode))
            fuzz::fail("key event with Qt key 0x%x, which the key map does not name", keycode);
        if (modifiers & ~mappedModifiers)
            fuzz::fail("key event with modifiers 0x%x", unsigned(modifiers));
        // Qt::Key_Control is a key of the map too, but shadowed by the
        // modifier on the same code: every Control event is the modifier's.
        if (autoRepeat && (modifierKeys.count(keycode) || keycode == Qt::Key_Control))
            fuzz::fail("auto-repeat of modifier key 0x%x delivered", keycode);
        return true; // the server need not deliver it further
    }
};

AT91SAM926xKbdHandler *handler;
std::string deviceLink;
std::string slavePath;
int writer = -1; // the pty's master side
int queue = -1;  // our own descriptor on its slave side: what waits there

// A new keypad: a raw pty, the link pointed at its slave side in one step.
void plugKeypad()
{
    writer = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (writer < 0 || grantpt(writer) != 0 || unlockpt(writer) != 0)
        fuzz::fail("no pseudo-terminal for the device");
    fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_NONBLOCK);
    slavePath = ptsname(writer);
    const std::string &slave = slavePath;
    queue = open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t;
    if (queue < 0 || tcgetattr(queue, &t) != 0)
        fuzz::fail("cannot open the pty's slave side");
    cfmakeraw(&t);
    tcsetattr(queue, TCSANOW, &t);
    const std::string fresh = deviceLink + ".new";
    unlink(fresh.c_str());
    if (symlink(slave.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), deviceLink.c_str()) != 0)
        fuzz::fail("cannot point the device link at %s", slave.c_str());
}

// The link goes with the keypad, as udev removes it: another pty may take
// the old number at once.
void unplugKeypad()
{
    close(queue);
    close(writer);
    queue = writer = -1;
    unlink(deviceLink.c_str());
}

int queuedBytes()
{
    int n = 0;
    if (ioctl(queue, FIONREAD, &n) != 0)
        fuzz::fail("FIONREAD on the device pty failed");
    return n;
}

// How many of this process's descriptors are open on the pty's slave side.
int slaveOpenings()
{
    const std::vector<OpenFile> files = openFiles();
    return int(std::count_if(files.begin(), files.end(),
                             [](const OpenFile &f) { return f.path == slavePath; }));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    makeQwsServer("panel-fuzz").release(); // lives until the process ends
    QWSServer::addKeyboardFilter(new KeyCheck);

    const std::string dir = fuzz::scratchDir();
    const std::string map = inFolder(keyMap, dir);
    fuzz::writeFile(dir + "/keymap.xml", map.data(), map.size());
    for (const char *name : brightnessFiles)
        fuzz::writeFile(dir + "/" + name, "", 0);
    mkdir((dir + "/ledfolder").c_str(), 0700);
    signal(SIGHUP, SIG_IGN); // should the pty become our controlling terminal
    deviceLink = dir + "/by-path-keypad";
    plugKeypad();

    useKeyMapFile(dir + "/keymap.xml");
    useDevice(deviceLink);
    handler = new AT91SAM926xKbdHandler;
    if (handler->keyEntries().size() != 7 || handler->modifierEntries().size() != 5)
        fuzz::fail("the handler did not load its key map");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The LED and buzzer files would otherwise grow for the whole run.
    for (const char *name : brightnessFiles)
        truncate((fuzz::scratchDir() + "/" + name).c_str(), 0);

    // Each pass of the event loop handles at least one record; the pty
    // hands the bytes over in pieces of its own.
    const size_t passLimit = size / 16 + 64;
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
        if (pass > 16)
            usleep(100); // the pty's own hand-over
        if (pass > passLimit)
            fuzz::fail("the handler stopped reading: %d bytes wait in its device", queuedBytes());
    }

    if (size % 16 == 15) {
        unplugKeypad();
        QCoreApplication::processEvents(); // the handler hangs up
        for (const char *name : brightnessFiles) {
            const std::string written = readFile(fuzz::scratchDir() + "/" + name);
            if (written.size() >= 4 && written.compare(written.size() - 4, 4, "255\n") == 0)
                fuzz::fail("%s left switched on when the keypad went", name);
        }
        plugKeypad();
        // The handler opens it beside our own descriptor, within 2 s.
        for (int pass = 0; slaveOpenings() < 2; ++pass) {
            if (pass > 2000)
                fuzz::fail("the handler did not take up the replugged device");
            QCoreApplication::processEvents();
            usleep(1000);
        }
    }
    return 0;
}
