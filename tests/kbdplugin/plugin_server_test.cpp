// The plug-in inside a QWS server, loaded the way the server loads it:
// QWS_KEYBOARD names the driver (in another letter case) and a device that
// the handler ignores, the factory finds libkbdkeymap in the kbddrivers
// folder of QT_PLUGIN_PATH, and key events written into a FIFO reach a
// keyboard filter of the server.

#include "pluginfolder.h"
#include "tempdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWSKeyboardHandler>
#include <QWSServer>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct SeenKey
{
    int unicode, keycode, modifiers;
    bool isPress;
    bool operator==(const SeenKey &o) const
    {
        return unicode == o.unicode && keycode == o.keycode && modifiers == o.modifiers
               && isPress == o.isPress;
    }
};

class Recorder : public QWSServer::KeyboardFilter
{
public:
    explicit Recorder(std::vector<SeenKey> *out) : seen(out) {}
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool) override
    {
        seen->push_back(SeenKey{unicode, keycode, modifiers, isPress});
        return true;
    }
    std::vector<SeenKey> *seen;
};

const char keyMap[] =
    "<keyboard>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "</keyboard>\n";

TEST(PluginInServer, KeyEventsFlowFromTheDeviceThroughTheLoadedPluginToAKeyboardFilter)
{
    TempDir tmp;
    ASSERT_EQ(mkfifo(tmp.file("event0").c_str(), 0600), 0);
    setenv("AT91SAM926x_KBD_DEV", tmp.file("event0").c_str(), 1);
    setenv("AT91SAM926x_KBD_CONF_FILE", tmp.write("keymap.xml", keyMap).c_str(), 1);
    setenv("QWS_KEYBOARD", "AT91SAM926xKbdHandler:/nonexistent/event3", 1);

    static char name[] = "plugin-server";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    StdoutCapture out;
    std::unique_ptr<QApplication> app(new QApplication(argc, argv, QApplication::GuiServer));
    EXPECT_EQ(out.finish(), "[ AT91SAM926xKbdDriverPlugin:create ]\n"
                            "[ Loading AT91SAM926xKbdHandler ]\n");
    QWSKeyboardHandler *handler = QWSServer::keyboardHandler();
    ASSERT_NE(handler, nullptr);
    EXPECT_STREQ(dynamic_cast<QObject *>(handler)->metaObject()->className(),
                 "AT91SAM926xKbdHandler");

    std::vector<SeenKey> seen;
    QWSServer::addKeyboardFilter(new Recorder(&seen));
    const int writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const std::string events = inputEvent(EV_KEY, KEY_1, 1) + inputEvent(EV_SYN, 0, 0)
                               + inputEvent(EV_KEY, KEY_LEFTSHIFT, 1) + inputEvent(EV_KEY, KEY_1, 0);
    ASSERT_EQ(write(writer, events.data(), events.size()), ssize_t(events.size()));
    for (int i = 0; i < 10 && seen.size() < 2; ++i)
        QCoreApplication::processEvents();
    close(writer);
    QWSServer::removeKeyboardFilter();

    const std::vector<SeenKey> expected = {
        {0x31, Qt::Key_1, 0, true},
        {0x31, Qt::Key_1, int(Qt::ShiftModifier), false},
    };
    EXPECT_EQ(seen, expected);

    // Qt 4.8 documents nothing of the server's handlers once it is gone:
    // nothing is asked after this.
    app.reset();
}

} // namespace
