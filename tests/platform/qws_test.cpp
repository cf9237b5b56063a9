// The QWS server of the Qt stand-in: keyboard filters, handler ownership,
// pointer position and background.
#include <QApplication>
#include <QBrush>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <QWSKeyboardHandler>
#include <QWSMouseHandler>
#include <QWSServer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> seen;

class Filter : public QWSServer::KeyboardFilter
{
public:
    // Without a `died` pointer the filter's deletion goes unreported; the "last" filter below uses
    // that.
    Filter(const char *n, bool stop, bool *died = 0) : name(n), stop(stop), died(died) {}
    ~Filter()
    {
        if (died)
            *died = true;
    }
    // Writes name:unicode,keycode,modifiers,press,repeat with the flags as 1 or 0. An 'a' pressed
    // with Shift gives "last:97,65,33554432,1,0", where 33554432 is the value of
    // Qt::ShiftModifier.
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool autoRepeat)
    {
        seen.push_back(name + ":" + std::to_string(unicode) + "," + std::to_string(keycode) + "," +
                       std::to_string(modifiers) + "," + std::to_string(isPress) + "," +
                       std::to_string(autoRepeat));
        // True ends the event's way through the filters, so those added earlier never see it.
        return stop;
    }
    std::string name;
    bool stop;
    bool *died;
};

class Keyboard : public QWSKeyboardHandler
{
public:
    explicit Keyboard(bool *died) : died(died) {}
    ~Keyboard() { *died = true; }
    // Points at a local of the test and is written without a null check, so every Keyboard needs a
    // flag that outlives it.
    bool *died;
};

class Mouse : public QWSMouseHandler
{
public:
    explicit Mouse(bool *died) : died(died) {}
    ~Mouse() { *died = true; }
    void resume() {}
    void suspend() {}
    bool *died;
};

struct Server : ::testing::Test
{
    // QApplication takes argc by reference and keeps using argv, so both are members of the
    // fixture, which outlives the application in a test's body.
    int argc = 1;
    // A writable array, since argv wants char *; the seven letters and the closing zero fill its
    // eight bytes.
    char arg0[8] = "qwstest";
    char *argv[2] = {arg0, nullptr};
};

TEST_F(Server, KeyEventsPassTheFiltersNewestFirstUntilOneStopsThem)
{
    QApplication app(argc, argv, QApplication::GuiServer);
    seen.clear();
    bool keepDied = false, stopDied = false;
    // The server deletes a filter on removal, hence the plain new. Added in the order keep, stop,
    // last, they are asked in the order last, stop, keep.
    QWSServer::addKeyboardFilter(new Filter("keep", false, &keepDied));
    QWSServer::addKeyboardFilter(new Filter("stop", true, &stopDied));
    QWSServer::addKeyboardFilter(new Filter("last", false));

    // A driver's events reach the filters through the handler base.
    bool kbdDied = false;
    // Not registered with the server yet: processKeyEvent of the handler base reaches the filters
    // all the same.
    Keyboard *kbd = new Keyboard(&kbdDied);
    kbd->processKeyEvent('a', Qt::Key_A, Qt::ShiftModifier, true, false);
    // No "keep" line: "stop" returned true before the oldest filter had its turn.
    const std::vector<std::string> first = {"last:97,65,33554432,1,0", "stop:97,65,33554432,1,0"};
    EXPECT_EQ(first, seen);

    // Removing deletes the newest filter each time.
    QWSServer::removeKeyboardFilter();
    // The first call took "last", this one takes "stop", which leaves only "keep" to see the next
    // event.
    QWSServer::removeKeyboardFilter();
    EXPECT_TRUE(stopDied);
    EXPECT_FALSE(keepDied);
    seen.clear();
    QWSServer::processKeyEvent(0xffff, Qt::Key_F1, Qt::NoModifier, false, true);
    // The unicode value 0xffff is 65535 and Qt::Key_F1 is 16777264; the closing 0,0,1 is no
    // modifier, a release, an auto-repeat.
    EXPECT_EQ(std::vector<std::string>{"keep:65535,16777264,0,0,1"}, seen);
    QWSServer::removeKeyboardFilter();
    QWSServer::removeKeyboardFilter(); // nothing left: no effect

    QWSServer::setKeyboardHandler(kbd);
    EXPECT_EQ(kbd, QWSServer::keyboardHandler());
    // kbdDied is declared after app and so goes out of scope before it. Closing the keyboard here
    // deletes the handler while its flag still exists.
    qwsServer->closeKeyboard(); // the server owns its handlers
    EXPECT_TRUE(kbdDied);
    EXPECT_EQ(nullptr, QWSServer::keyboardHandler());
}

// A client widget that writes down the key events it receives and accepts
// them unless told otherwise.
class KeyWidget : public QWidget
{
public:
    explicit KeyWidget(const char *name, bool accepts = true, QWidget *parent = nullptr)
        : QWidget(parent), name(name), accepts(accepts)
    {
    }
    std::string name;
    bool accepts;

protected:
    void keyPressEvent(QKeyEvent *e) override { note("press", e); }
    void keyReleaseEvent(QKeyEvent *e) override { note("release", e); }

private:
    void note(const char *what, QKeyEvent *e)
    {
        // The text is empty for a key sent with unicode 0xffff, which leaves two commas in a row,
        // as in the Tab lines expected below.
        seen.push_back(name + ":" + what + "," + std::to_string(e->key()) + "," +
                       std::to_string(int(e->modifiers())) + "," + e->text().toStdString() + "," +
                       std::to_string(e->isAutoRepeat()));
        // Qt passes an ignored key event on to the parent widget, so one event to a refusing child
        // is noted by the child and then by its parent.
        if (!accepts)
            e->ignore();
    }
};

// As a Qt 4.8 client, the focus widget gets each key event with the
// modifiers of the key event before it: QWS sends the state after a key,
// Qt's widgets expect the state before it.
TEST_F(Server, TheFocusWidgetGetsTheModifiersOfTheKeyEventBeforeIt)
{
    QApplication app(argc, argv, QApplication::GuiServer);
    const int shift = Qt::ShiftModifier;
    KeyWidget window("window");
    // Declared after its parent, so it is destroyed first and takes itself off the parent's list;
    // the other way round the window would delete an object on the stack.
    KeyWidget field("field", false, &window);
    window.show();

    // Nobody has the focus: nobody gets it, and it sets no state.
    seen.clear();
    // Control is sent on purpose: had this event set the state, the first press below would show
    // it instead of 0.
    QWSServer::sendKeyEvent('x', Qt::Key_X, Qt::ControlModifier, true, false);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(nullptr, QApplication::focusWidget());

    field.setFocus();
    EXPECT_EQ(&field, QApplication::focusWidget());
    QWSServer::sendKeyEvent('a', Qt::Key_A, Qt::NoModifier, true, false);
    QWSServer::sendKeyEvent('A', Qt::Key_A, Qt::ShiftModifier, true, true);
    QWSServer::sendKeyEvent('A', Qt::Key_A, Qt::ShiftModifier, false, false);
    QWSServer::sendKeyEvent(0xffff, Qt::Key_Tab, Qt::NoModifier, true, false);
    // Sent were none, Shift, Shift, none; seen are 0, 0, Shift, Shift, each one event late. Every
    // event stands here twice because the field ignores it and the window gets it next.
    const std::vector<std::string> lagging = {
        "field:press,65,0,a,0",       "window:press,65,0,a,0",
        "field:press,65,0,A,1",       "window:press,65,0,A,1",
        "field:release,65," + std::to_string(shift) + ",A,0",
        "window:release,65," + std::to_string(shift) + ",A,0",
        "field:press,16777217," + std::to_string(shift) + ",,0",
        "window:press,16777217," + std::to_string(shift) + ",,0"};
    EXPECT_EQ(lagging, seen);

    // A hidden window's widget has no focus.
    seen.clear();
    field.hide();
    // The window is still shown, yet it gets nothing either: it saw the earlier events only
    // because they came up from the focused field.
    QWSServer::sendKeyEvent('a', Qt::Key_A, Qt::NoModifier, true, false);
    EXPECT_TRUE(seen.empty());
}

// What a widget sees of a key event's modifiers, the application's
// keyboard state during it, and its count, for modifier keys of each kind.
class StateWidget : public QWidget
{
public:
    struct Seen
    {
        // The count is 1 for a key that brings a character and 0 for one sent with unicode 0xffff,
        // as the table below shows.
        int modifiers, app, count;
        bool operator==(const Seen &o) const
        {
            return modifiers == o.modifiers && app == o.app && count == o.count;
        }
    };
    // Hides the file's list of the same name, so note() appends here.
    std::vector<Seen> seen;

protected:
    void keyPressEvent(QKeyEvent *e) override { note(e); }
    void keyReleaseEvent(QKeyEvent *e) override { note(e); }

private:
    void note(QKeyEvent *e)
    {
        seen.push_back(Seen{int(e->modifiers()), int(QApplication::keyboardModifiers()), e->count()});
    }
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StateWidget; without it a failure would print raw bytes.
void PrintTo(const StateWidget::Seen &s, std::ostream *os)
{
    *os << "{modifiers " << s.modifiers << ", app " << s.app << ", count " << s.count << "}";
}

TEST_F(Server, AModifierKeysOwnEventShowsItsBitTurnedAround)
{
    QApplication app(argc, argv, QApplication::GuiServer);
    StateWidget w;
    w.show();
    w.setFocus();
    // As plain ints, A | S stays an int that fits both the event's and the expected fields; the
    // loop turns the sent value back into Qt::KeyboardModifiers.
    const int S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier, M = Qt::MetaModifier,
              K = Qt::KeypadModifier, G = Qt::GroupSwitchModifier;
    // The rows form one sequence, each depending on the modifiers sent in the row before. Shift,
    // Control, Alt and Meta show that earlier state with their own bit flipped: Alt released after
    // A | S shows S. The repeated Shift press comes after S was sent, so flipping gives 0 although
    // S is sent again. Other keys show the earlier state unchanged. A row put in or moved changes
    // what its successor must expect.
    const struct
    {
        int unicode, key, modifiers; // as the server sends it: the state after the event
        bool press, repeat;
        StateWidget::Seen seen;
    } events[] = {
        {0xffff, Qt::Key_Alt, A, true, false, {A, A, 0}},
        {0xffff, Qt::Key_Shift, A | S, true, false, {A | S, A | S, 0}},
        {'a', Qt::Key_A, A | S, true, false, {A | S, A | S, 1}},
        {0xffff, Qt::Key_Alt, S, false, false, {S, S, 0}},
        {0xffff, Qt::Key_Shift, S, true, true, {0, 0, 0}}, // an auto-repeat turns it off
        {0xffff, Qt::Key_Shift, 0, false, false, {0, 0, 0}},
        {0xffff, Qt::Key_Control, C, true, false, {C, C, 0}},
        {'\t', Qt::Key_Tab, C, true, false, {C, C, 1}},
        {0xffff, Qt::Key_Control, 0, false, false, {0, 0, 0}},
        {0xffff, Qt::Key_Meta, M, true, false, {M, M, 0}},
        {0xffff, Qt::Key_Meta, 0, false, false, {0, 0, 0}},
        {0xffff, Qt::Key_Mode_switch, G, true, false, {0, 0, 0}}, // no turn: the state before
        {'a', Qt::Key_A, G, true, false, {G, G, 1}},
        {0xffff, Qt::Key_Mode_switch, 0, false, false, {G, G, 0}},
        {0xffff, Qt::Key_unknown, K, true, false, {0, 0, 0}},
        {'1', Qt::Key_1, K, true, false, {K, K, 1}},
        {0xffff, Qt::Key_unknown, 0, false, false, {K, K, 0}},
        {0xffff, Qt::Key_F1, 0, true, false, {0, 0, 0}},
    };
    std::vector<StateWidget::Seen> expected;
    for (const auto &e : events) {
        QWSServer::sendKeyEvent(e.unicode, e.key, Qt::KeyboardModifiers(e.modifiers), e.press, e.repeat);
        expected.push_back(e.seen);
    }
    // Comparing whole lists also catches an event that was delivered twice or not at all.
    EXPECT_EQ(expected, w.seen);
}

// The server process's own signal handlers: a broken pipe does not end
// it, a child it did not start is left to be waited for, and a request to
// end ends it by that same signal.
TEST_F(Server, ProcessSurvivesABrokenPipeAndEndsByTheSignalThatAsksItTo)
{
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        // Forked before any application exists, so the server and its signal handlers live only in
        // the child, and each signal gets a process it may end.
        const pid_t server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            const rlimit noCore = {0, 0}; // SIGQUIT would leave one
            setrlimit(RLIMIT_CORE, &noCore);
            // Has to come before the SIGPIPE below, whose default action would end the process.
            QApplication app(argc, argv, QApplication::GuiServer);
            raise(SIGPIPE);
            const pid_t child = fork();
            if (child == 0)
                _exit(7);
            int status = 0;
            pid_t r;
            // A signal such as SIGCHLD may interrupt the wait, which is no failure; any other
            // error leaves the loop and is caught below.
            while ((r = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
            }
            // If a handler of the server had already collected the child, waitpid would fail and
            // its exit status 7 would be lost.
            if (r != child || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
                _exit(1);
            raise(sig);
            // Reached only if the signal did not end the process. Status 1 means that the child
            // was lost, 2 that the signal was survived; the message below prints it.
            _exit(2);
        }
        int status = 0;
        ASSERT_EQ(server, waitpid(server, &status, 0));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
            << strsignal(sig) << ": exit status " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
}

TEST_F(Server, PointerStartsAtTheScreenCentreAndHandlersDieWithTheServer)
{
    // The expected point is half the size in the display name, wherever that option stands:
    // 480x272 gives 240, 136. Names without a size give 320, 240, the centre of 640x480.
    const struct
    {
        const char *display;
        int x, y;
    } cases[] = {
        {"VNC:size=480x272:depth=16:3", 240, 136},
        {"LinuxFb:mmWidth=100:size=800x600", 400, 300},
        {"LinuxFb:/dev/fb0", 320, 240},
        {"Transformed:fontsize=3", 320, 240},
    };
    for (const auto &c : cases) {
        // Set before the application is made, since the screen size comes from it.
        setenv("QWS_DISPLAY", c.display, 1);
        // Outside the inner block, because the handler writes to it while the application is being
        // destroyed.
        bool died = false;
        {
            QApplication app(argc, argv, QApplication::GuiServer);
            ASSERT_NE(nullptr, qwsServer);
            Mouse *m = new Mouse(&died);
            // Read before the handler is registered: it has its position from its construction on.
            EXPECT_EQ(c.x, m->pos().x()) << c.display;
            EXPECT_EQ(c.y, m->pos().y()) << c.display;
            QWSServer::setMouseHandler(m);
            EXPECT_EQ(m, QWSServer::mouseHandler());
            m->mouseChanged(QPoint(3, 4), 0);
            EXPECT_EQ(QPoint(3, 4), QWSServer::mouseHandler()->pos());
        }
        EXPECT_TRUE(died);
        EXPECT_EQ(nullptr, qwsServer);
    }
    // Keeps the last display name from reaching tests that run later in this process.
    unsetenv("QWS_DISPLAY");
}

TEST_F(Server, BackgroundKeepsTheTextureBrush)
{
    QApplication app(argc, argv, QApplication::GuiServer);
    EXPECT_EQ(Qt::SolidPattern, qwsServer->backgroundBrush().style());
    QImage img(480, 272, QImage::Format_RGB555);
    // In RGB555 the five bits from bit 10 up are red, so 0x7c00 is full red, and the pixel read
    // back below is 255, 0, 0.
    img.fill(0x7c00);
    QWSServer::setBackground(QBrush(img));
    EXPECT_EQ(Qt::TexturePattern, qwsServer->backgroundBrush().style());
    EXPECT_EQ(QSize(480, 272), qwsServer->backgroundBrush().textureImage().size());
    EXPECT_EQ(qRgb(255, 0, 0), qwsServer->backgroundBrush().textureImage().pixel(5, 5));
    // A brush made without arguments has neither a pattern nor a texture, unlike the server's own
    // solid one at the start.
    EXPECT_EQ(Qt::NoBrush, QBrush().style());
    EXPECT_TRUE(QBrush().textureImage().isNull());
}

} // namespace
