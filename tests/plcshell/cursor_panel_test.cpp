// The panel's process: the PLC runtime is the QWS server, the server loads
// the keyboard plug-in from QWS_KEYBOARD, and libPlcShell sets the
// process-wide C-string codec on hook 20. A key map read after that codec
// is in force still finds its ASCII names.
#include "boardroot.h"
#include "plcruntime.h"
#include "qwsserver.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "tempdir.h"

#include <QTextCodec>
#include <QWSServer>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Key events written to a FIFO travel through the keyboard plug-in and the QWS server to a filter,
// which records them for comparison. The environment, plug-in folder and key map are prepared
// before the server is made, because it opens its keyboard from them. Hook 20 then changes the
// C-string codec, and the keyboard is closed and reopened so that the map is read again under it.
// Only after that are keys sent.
struct Key {
    int unicode;
    int keycode;
    int modifiers;
    bool press;
    bool operator==(const Key &o) const
    {
        return unicode == o.unicode && keycode == o.keycode && modifiers == o.modifiers
               && press == o.press;
    }
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Key.
void PrintTo(const Key &k, std::ostream *os)
{
    *os << std::hex << "{unicode 0x" << k.unicode << ", key 0x" << k.keycode << ", modifiers 0x"
        << k.modifiers << (k.press ? ", press}" : ", release}");
}

std::vector<Key> g_keys;

class Recorder : public QWSServer::KeyboardFilter {
public:
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool) override
    {
        g_keys.push_back(Key{unicode, keycode, modifiers, isPress});
        // False lets the event go on through the server; the recorder only watches.
        return false;
    }
};

void writeKey(int fd, uint16_t code, int32_t value)
{
    const std::string e = inputEvent(EV_KEY, code, value);
    // A failed ASSERT leaves only this helper, and the test goes on to compare what did arrive.
    ASSERT_EQ(write(fd, e.data(), e.size()), ssize_t(e.size()));
}

class PanelProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp_.path().empty());
        dir_ = tmp_.path();
        // setting() does not create folders, so those it writes into must exist from here on.
        useBoardRoot(dir_ / "board", {"mnt/ufs/root/CoDeSysSP", "etc", "sys/class/leds/ready"});
        fs::create_directories(dir_ / "plugins/kbddrivers");
        // Qt looks for keyboard drivers in the kbddrivers folder below each plug-in path.
        fs::create_symlink(KBDKEYMAP_PLUGIN, dir_ / "plugins/kbddrivers" / fs::path(KBDKEYMAP_PLUGIN).filename());
        const std::string device = (dir_ / "event0").string();
        ASSERT_TRUE(useFifoDevice(device));
        useKeyMap(tmp_,
            "<keyboard>\n"
            "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode></key>\n"
            "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>\n"
            "  <key><scancode>KEY_F1</scancode><qtkey>key_f1</qtkey></key>\n"
            "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
            "</keyboard>\n");

        setenv("QT_PLUGIN_PATH", (dir_ / "plugins").c_str(), 1);
        // The driver name stands before the colon, the device it reads after it.
        setenv("QWS_KEYBOARD", ("at91sam926xkbdhandler:" + device).c_str(), 1);
        // Keeps the FIFO open for writing whoever reads it.
        writer_ = open(device.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(writer_, 0);
    }

    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, with the descriptor still -1.
        if (writer_ >= 0)
            close(writer_);
    }

    void setting(const std::string &file, const std::string &bytes)
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before anyone reads it.
        std::ofstream(dir_ / "board" / file, std::ios::binary) << bytes;
    }

    TempDir tmp_{"panel"};
    fs::path dir_;
    int writer_ = -1;
};

TEST_F(PanelProcess, KeyMapReadUnderTheComponentsCodecFindsItsNames)
{
    setting("mnt/ufs/root/cp", "KOI8-R\n");
    setting("etc/cursor", "off\n");

    int argc = 1;
    char name[] = "plcruntime";
    char *argv[] = {name, nullptr};
    plcrt::QwsServer server(argc, argv);
    // Hook 20 sets the display and codec up only once the server has a mouse handler, so this
    // comes before it.
    server.attachPointer();
    ASSERT_NE(QWSServer::keyboardHandler(), nullptr) << "QWS_KEYBOARD did not load the plug-in";

    plcrt::Runtime runtime;
    std::string error;
    ASSERT_TRUE(runtime.load(PLCSHELL_LIBRARY, &error)) << error;
    ASSERT_EQ(runtime.start(), 0);
    EXPECT_EQ(runtime.hook(20), 0);
    ASSERT_NE(QTextCodec::codecForCStrings(), nullptr);
    EXPECT_EQ(std::string(QTextCodec::codecForCStrings()->name().constData()), "KOI8-R");
    EXPECT_FALSE(QWSServer::isCursorVisible());

    // The server opens its keyboard again: the plug-in reads the key map
    // with the component's codec in force.
    qwsServer->closeKeyboard();
    qwsServer->openKeyboard();
    ASSERT_NE(QWSServer::keyboardHandler(), nullptr);
    QWSServer::addKeyboardFilter(new Recorder);

    writeKey(writer_, KEY_1, 1);
    writeKey(writer_, KEY_1, 0);
    writeKey(writer_, KEY_LEFTSHIFT, 1);
    writeKey(writer_, KEY_A, 1);
    writeKey(writer_, KEY_LEFTSHIFT, 0);
    writeKey(writer_, KEY_F1, 1);
    // Ends as soon as six events are in, or after 100 rounds, so a lost key fails the comparison
    // instead of hanging the test.
    for (int i = 0; i < 100 && g_keys.size() < 6; ++i)
        server.processEvents(10ms);

    const int shift = 0x02000000;
    const int keyShift = 0x01000020;
    // A key without a unicode entry in the map reports 0xFFFF, as F1 and shift do. The shift press
    // already carries its own modifier and its release no longer does. KEY_A under shift keeps the
    // map's 0x61, because the map has no shifted entry for it; only the modifier tells the
    // difference.
    const std::vector<Key> expected = {
        {0x31, 0x31, 0, true},
        {0x31, 0x31, 0, false},
        {0xFFFF, keyShift, shift, true},
        {0x61, 0x41, shift, true},
        {0xFFFF, keyShift, 0, false},
        {0xFFFF, 0x01000030, 0, true},
    };
    EXPECT_EQ(g_keys, expected);
    QWSServer::removeKeyboardFilter();
    runtime.unload();
}

} // namespace
