// The plug-in inside a QWS server, loaded the way the server loads it:
// QWS_KEYBOARD names the driver (in another letter case) and a device that
// the handler ignores, the factory finds libkbdkeymap in the kbddrivers
// folder of QT_PLUGIN_PATH, and key events written into a FIFO reach a
// keyboard filter of the server and, as a Qt 4.8 client gets them, a
// focused widget.

#include "casename.h"
#include "keypadsetup.h"
#include "outputcapture.h"
#include "pluginfolder.h"
#include "qwsserver.h"
#include "tempdir.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWSKeyboardHandler>
#include <QWSServer>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdlib.h>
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
    ASSERT_TRUE(useFifoDevice(tmp.file("event0")));
    useKeyMap(tmp, keyMap);
    setenv("QWS_KEYBOARD", "AT91SAM926xKbdHandler:/nonexistent/event3", 1);

    OutputCapture out(STDOUT_FILENO);
    std::unique_ptr<QApplication> server = makeQwsServer("plugin-server");
    EXPECT_EQ(out.text(), "[ AT91SAM926xKbdDriverPlugin:create ]\n"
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
    for (int i = 0; i < 10 && seen.size() < 3; ++i)
        QCoreApplication::processEvents();
    close(writer);
    QWSServer::removeKeyboardFilter();

    const std::vector<SeenKey> expected = {
        {0x31, Qt::Key_1, 0, true},
        {0xFFFF, Qt::Key_Shift, int(Qt::ShiftModifier), true},
        {0x31, Qt::Key_1, int(Qt::ShiftModifier), false},
    };
    EXPECT_EQ(seen, expected);

    // Qt 4.8 documents nothing of the server's handlers once it is gone:
    // nothing is asked after this.
    server.reset();
}

// The focused widget of a client: what the application sees of each key.
class ClientWidget : public QWidget
{
public:
    std::vector<std::string> seen;

protected:
    void keyPressEvent(QKeyEvent *e) override { note("press", e); }
    void keyReleaseEvent(QKeyEvent *e) override { note("release", e); }

private:
    void note(const char *what, QKeyEvent *e)
    {
        char line[96];
        snprintf(line, sizeof line, "%s %s%s%s%s%s", what, keyName(e->key()),
                 e->modifiers() & Qt::ShiftModifier ? " +shift" : "",
                 e->modifiers() & Qt::ControlModifier ? " +ctrl" : "",
                 e->modifiers() & Qt::AltModifier ? " +alt" : "", e->isAutoRepeat() ? " repeat" : "");
        seen.push_back(line);
    }

    static const char *keyName(int key)
    {
        switch (key) {
        case Qt::Key_1: return "1";
        case Qt::Key_Tab: return "Tab";
        case Qt::Key_Shift: return "Shift";
        case Qt::Key_Control: return "Control";
        case Qt::Key_Alt: return "Alt";
        default: return "?";
        }
    }
};

const char clientKeyMap[] =
    "<keyboard>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode></key>\n"
    "  <key><scancode>KEY_TAB</scancode><qtkey>key_tab</qtkey><unicode>0x0009</unicode></key>\n"
    "  <key><scancode>KEY_LEFTCTRL</scancode><qtkey>key_1</qtkey></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_RIGHTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTALT</scancode><modkey>alt</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTMETA</scancode><modkey>meta</modkey></modifier>\n"
    "</keyboard>\n";

struct ClientCase
{
    const char *name;
    std::vector<std::pair<int, int>> events; // EV_KEY code, value
    std::vector<std::string> seen;           // by the client's focus widget
};

PRINT_CASE_BY_NAME(ClientCase)

// A key takes the state before it (that of the event before); a Shift,
// Control or Alt key's own event shows its bit turned around, as
// QKeyEvent::modifiers() gives it. Each case ends with every modifier up:
// the client's state carries over.
const ClientCase clientCases[] = {
    {"shift then 1 reaches the client with shift, a tab after it has none",
     {{KEY_LEFTSHIFT, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_LEFTSHIFT, 0}, {KEY_TAB, 1}, {KEY_TAB, 0}},
     {"press Shift +shift", "press 1 +shift", "release 1 +shift", "release Shift", "press Tab",
      "release Tab"}},
    {"ctrl and tab, then tab alone",
     {{KEY_LEFTCTRL, 1}, {KEY_TAB, 1}, {KEY_TAB, 0}, {KEY_LEFTCTRL, 0}, {KEY_TAB, 1}, {KEY_TAB, 0}},
     {"press Control +ctrl", "press Tab +ctrl", "release Tab +ctrl", "release Control", "press Tab",
      "release Tab"}},
    {"alt and shift around a key, let go in the other order",
     {{KEY_LEFTALT, 1}, {KEY_LEFTSHIFT, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_LEFTALT, 0}, {KEY_1, 1},
      {KEY_1, 0}, {KEY_LEFTSHIFT, 0}},
     {"press Alt +alt", "press Shift +shift +alt", "press 1 +shift +alt", "release 1 +shift +alt",
      "release Alt +shift", "press 1 +shift", "release 1 +shift", "release Shift"}},
    {"two shift keys share one bit: either release clears it",
     {{KEY_LEFTSHIFT, 1}, {KEY_RIGHTSHIFT, 1}, {KEY_RIGHTSHIFT, 0}, {KEY_1, 1}, {KEY_1, 0},
      {KEY_LEFTSHIFT, 0}},
     {"press Shift +shift", "press Shift", "release Shift", "press 1", "release 1",
      "release Shift +shift"}},
    {"a modifier that is also a key code is the modifier",
     {{KEY_LEFTCTRL, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_LEFTCTRL, 0}},
     {"press Control +ctrl", "press 1 +ctrl", "release 1 +ctrl", "release Control"}},
    // A modifier's own repeat would reach the client with its bit turned
    // around, Shift let go while it is held: none is delivered.
    {"auto-repeat of a key and of a modifier",
     {{KEY_LEFTSHIFT, 1}, {KEY_LEFTSHIFT, 2}, {KEY_1, 1}, {KEY_1, 2}, {KEY_LEFTSHIFT, 2}, {KEY_1, 2},
      {KEY_1, 0}, {KEY_LEFTSHIFT, 0}},
     {"press Shift +shift", "press 1 +shift", "press 1 +shift repeat", "press 1 +shift repeat",
      "release 1 +shift", "release Shift"}},
};

class ClientKeys : public ::testing::TestWithParam<ClientCase>
{
};

// A QWS server with the plug-in and a focused client widget; key events
// written into the keypad's FIFO, each with its EV_SYN.
class ClientSession
{
public:
    ClientSession()
    {
        useFifoDevice(tmp.file("event0"));
        useKeyMap(tmp, clientKeyMap);
        setenv("QWS_KEYBOARD", "at91sam926xkbdhandler", 1);
        OutputCapture out(STDOUT_FILENO);
        server = makeQwsServer("plugin-client");
        out.text();
        widget.reset(new ClientWidget);
        widget->show();
        widget->activateWindow();
        widget->setFocus();
        writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~ClientSession()
    {
        if (writer >= 0)
            close(writer);
        widget.reset();
    }

    bool ready() const { return writer >= 0 && QWSServer::keyboardHandler(); }

    // Runs the server until the widget has seen `seen` key events in all.
    void send(const std::vector<std::pair<int, int>> &keys, size_t seen)
    {
        std::string events;
        for (const auto &e : keys)
            events += inputEvent(EV_KEY, e.first, e.second) + inputEvent(EV_SYN, SYN_REPORT, 0);
        ASSERT_EQ(write(writer, events.data(), events.size()), ssize_t(events.size()));
        for (int i = 0; i < 100 && widget->seen.size() < seen; ++i)
            QCoreApplication::processEvents();
        pumpServer();
    }

    const std::vector<std::string> &seen() const { return widget->seen; }

private:
    static void pumpServer()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    TempDir tmp;
    std::unique_ptr<QApplication> server;
    std::unique_ptr<ClientWidget> widget;
    int writer = -1;
};

TEST_P(ClientKeys, ReachTheFocusWidgetWithTheModifiersHeldForThem)
{
    const ClientCase &c = GetParam();
    ClientSession client;
    ASSERT_TRUE(client.ready());
    client.send(c.events, c.seen.size());
    EXPECT_EQ(client.seen(), c.seen);
}

// Held through the kernel's repeats, a modifier stays held for the
// application, which gives the modifiers of a touch-screen tap from
// QApplication::keyboardModifiers(): Shift plus a tap stays a shifted tap.
TEST(ClientModifiers, StayHeldForTheApplicationThroughTheirRepeats)
{
    ClientSession client;
    ASSERT_TRUE(client.ready());
    const struct
    {
        int code;
        int bit;
    } modifiers[] = {{KEY_LEFTSHIFT, Qt::ShiftModifier}, {KEY_LEFTCTRL, Qt::ControlModifier},
                     {KEY_LEFTALT, Qt::AltModifier}, {KEY_LEFTMETA, Qt::MetaModifier}};
    int held = 0;
    for (const auto &m : modifiers) {
        SCOPED_TRACE(m.code);
        held |= m.bit;
        client.send({{m.code, 1}, {m.code, 2}, {m.code, 2}}, client.seen().size() + 1);
        EXPECT_EQ(int(QApplication::keyboardModifiers()), held);
    }
    EXPECT_EQ(client.seen().size(), 4u) << "one press each, no repeat";
    for (const auto &m : modifiers)
        client.send({{m.code, 0}}, client.seen().size() + 1);
    EXPECT_EQ(int(QApplication::keyboardModifiers()), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientKeys, ::testing::ValuesIn(clientCases),
                         [](const ::testing::TestParamInfo<ClientCase> &info) {
                             return caseName(info.param.name);
                         });

} // namespace
