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
    // Lets EXPECT_EQ compare whole vectors of keys, order included.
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
    // The unnamed last argument is the auto-repeat flag, which is not recorded. Returning true
    // tells the server that the key has been dealt with, so it goes no further than this filter.
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool) override
    {
        seen->push_back(SeenKey{unicode, keycode, modifiers, isPress});
        return true;
    }
    // Points to a vector owned by the test, because the server deletes the filter on removal while
    // the recorded keys are still needed.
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

// The focused widget of a client: what the application sees of each key,
// with its text where `withText`.
class ClientWidget : public QWidget
{
public:
    explicit ClientWidget(bool withText) : withText(withText) {}

    std::vector<std::string> seen;

protected:
    void keyPressEvent(QKeyEvent *e) override { note("press", e); }
    void keyReleaseEvent(QKeyEvent *e) override { note("release", e); }

private:
    void note(const char *what, QKeyEvent *e)
    {
        std::string text;
        for (int i = 0; withText && i < e->text().size(); ++i) {
            char c[16];
            snprintf(c, sizeof c, " U+%04X", unsigned(e->text().at(i).unicode()));
            text += c;
        }
        char line[128];
        snprintf(line, sizeof line, "%s %s%s%s%s%s%s%s", what, keyName(e->key()), text.c_str(),
                 e->modifiers() & Qt::ShiftModifier ? " +shift" : "",
                 e->modifiers() & Qt::ControlModifier ? " +ctrl" : "",
                 e->modifiers() & Qt::AltModifier ? " +alt" : "",
                 e->modifiers() & Qt::GroupSwitchModifier ? " +groupswitch" : "",
                 e->isAutoRepeat() ? " repeat" : "");
        seen.push_back(line);
    }

    static const char *keyName(int key)
    {
        switch (key) {
        case Qt::Key_1: return "1";
        case Qt::Key_2: return "2";
        case Qt::Key_A: return "A";
        case Qt::Key_Exclam: return "Exclam";
        case Qt::Key_onesuperior: return "onesuperior";
        case Qt::Key_Tab: return "Tab";
        case Qt::Key_Shift: return "Shift";
        case Qt::Key_Control: return "Control";
        case Qt::Key_Alt: return "Alt";
        case Qt::Key_Mode_switch: return "Mode_switch";
        default: return "?";
        }
    }

    bool withText;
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
    // The value is 1 for a press, 0 for a release and 2 for an auto-repeat.
    std::vector<std::pair<int, int>> events; // EV_KEY code, value
    // A modifier key's own event shows the state before it took effect: pressing shift alone gives
    // "press Shift", and letting it go gives "release Shift +shift". With two shift keys down, the
    // first release clears the bit, so the second reads just "release Shift".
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
    explicit ClientSession(const char *keyMap = clientKeyMap, bool withText = false)
    {
        useFifoDevice(tmp.file("event0"));
        useKeyMap(tmp, keyMap);
        setenv("QWS_KEYBOARD", "at91sam926xkbdhandler", 1);
        OutputCapture out(STDOUT_FILENO);
        server = makeQwsServer("plugin-client");
        out.text();
        widget.reset(new ClientWidget(withText));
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
                             // No index is added here, so the descriptions must still differ after
                             // caseName() has turned them into test names.
                             return caseName(info.param.name);
                         });

// KEY_1 types '1', '!' with Shift and '¹' with the group switch; KEY_A
// types 'a' and 'A' with Shift (a letter's Shift level names its character
// alone); KEY_2 has no levels.
const char levelKeyMap[] =
    "<keyboard>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <shiftqtkey>key_exclam</shiftqtkey><shiftunicode>0x0021</shiftunicode>\n"
    "       <groupswitchqtkey>key_onesuperior</groupswitchqtkey>\n"
    "       <groupswitchunicode>0x00b9</groupswitchunicode></key>\n"
    "  <key><scancode>KEY_A</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode>\n"
    "       <shiftunicode>0x0041</shiftunicode></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_RIGHTALT</scancode><modkey>groupswitch</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>\n"
    "</keyboard>\n";

class ClientLevels : public ::testing::TestWithParam<ClientCase>
{
};

// The modifiers held as a key goes down choose its level; the key's
// repeats and release keep it, whatever is let go before them, so that the
// application sees a press and a release of the same key and character.
// The modifiers delivered are those held, as for any key (a Mode_switch
// key's own event shows the state before it, as Qt 4.8 has it).
const ClientCase levelCases[] = {
    {"shift level, shift let go before the key's release",
     {{KEY_LEFTSHIFT, 1}, {KEY_1, 1}, {KEY_LEFTSHIFT, 0}, {KEY_1, 0}},
     {"press Shift +shift", "press Exclam U+0021 +shift", "release Shift",
      "release Exclam U+0021"}},
    {"group switch level",
     {{KEY_RIGHTALT, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_RIGHTALT, 0}},
     {"press Mode_switch", "press onesuperior U+00B9 +groupswitch",
      "release onesuperior U+00B9 +groupswitch", "release Mode_switch +groupswitch"}},
    {"shift and group switch: the group switch's level",
     {{KEY_LEFTSHIFT, 1}, {KEY_RIGHTALT, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_RIGHTALT, 0},
      {KEY_LEFTSHIFT, 0}},
     {"press Shift +shift", "press Mode_switch +shift",
      "press onesuperior U+00B9 +shift +groupswitch", "release onesuperior U+00B9 +shift +groupswitch",
      "release Mode_switch +shift +groupswitch", "release Shift"}},
    {"a key without levels keeps its own with shift",
     {{KEY_LEFTSHIFT, 1}, {KEY_2, 1}, {KEY_2, 0}, {KEY_LEFTSHIFT, 0}},
     {"press Shift +shift", "press 2 U+0032 +shift", "release 2 U+0032 +shift", "release Shift"}},
    {"a letter's shift level: its capital",
     {{KEY_LEFTSHIFT, 1}, {KEY_A, 1}, {KEY_A, 0}, {KEY_LEFTSHIFT, 0}, {KEY_A, 1}, {KEY_A, 0}},
     {"press Shift +shift", "press A U+0041 +shift", "release A U+0041 +shift", "release Shift",
      "press A U+0061", "release A U+0061"}},
    {"repeats at the level of the press, also after shift is let go",
     {{KEY_LEFTSHIFT, 1}, {KEY_1, 1}, {KEY_1, 2}, {KEY_LEFTSHIFT, 0}, {KEY_1, 2}, {KEY_1, 0}},
     {"press Shift +shift", "press Exclam U+0021 +shift", "press Exclam U+0021 +shift repeat",
      "release Shift", "press Exclam U+0021 repeat", "release Exclam U+0021"}},
    {"shift pressed while the key is held: the key keeps its own",
     {{KEY_1, 1}, {KEY_LEFTSHIFT, 1}, {KEY_1, 2}, {KEY_1, 0}, {KEY_LEFTSHIFT, 0}},
     {"press 1 U+0031", "press Shift +shift", "press 1 U+0031 +shift repeat",
      "release 1 U+0031 +shift", "release Shift"}},
    {"control chooses no level",
     {{KEY_LEFTCTRL, 1}, {KEY_1, 1}, {KEY_1, 0}, {KEY_LEFTCTRL, 0}},
     {"press Control +ctrl", "press 1 U+0031 +ctrl", "release 1 U+0031 +ctrl", "release Control"}},
};

TEST_P(ClientLevels, ReachTheFocusWidgetAtTheLevelOfTheirPress)
{
    const ClientCase &c = GetParam();
    ClientSession client(levelKeyMap, true);
    ASSERT_TRUE(client.ready());
    client.send(c.events, c.seen.size());
    EXPECT_EQ(client.seen(), c.seen);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClientLevels, ::testing::ValuesIn(levelCases),
                         [](const ::testing::TestParamInfo<ClientCase> &info) {
                             return caseName(info.param.name);
                         });

} // namespace
