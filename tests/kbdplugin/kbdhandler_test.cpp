// The keyboard handler end to end: input events written into a FIFO that
// the handler reads as its event device, LED and buzzer brightness files in
// a temporary folder, and the key events that reach the QWS server.

#include "at91sam926xkbdhandler.h"
#include "brightness.h"
#include "casename.h"
#include "inputevent.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "tempdir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Plain int, the type modifierKey() takes for its state, so the bits can be or-ed and compared
// with int(handler->currentModifiers()).
const int shiftBit = Qt::ShiftModifier;
const int controlBit = Qt::ControlModifier;

// "@" stands for the test's folder and is filled in by SetUp(). Some entries are there for the
// edge cases: KEY_1 is listed twice and the first entry is the one that counts (key_1, not key_9),
// KEY_LEFTCTRL is both a key and a modifier, BTN_0 is 256 and so does not fit in a byte, and the
// LED file of KEY_4 does not exist at first.
const char keyMap[] =
    "<keyboard>\n"
    "  <buzzer><path>@/buzzer</path></buzzer>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <buzzer>on</buzzer><led>@/led1</led></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode>\n"
    "       <led>@/led2</led></key>\n"
    "  <key><scancode>KEY_3</scancode><qtkey>key_f1</qtkey></key>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_9</qtkey><unicode>0x0039</unicode></key>\n"
    "  <key><scancode>BTN_0</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode></key>\n"
    "  <key><scancode>KEY_4</scancode><qtkey>key_4</qtkey><led>@/late</led></key>\n"
    "  <key><scancode>KEY_LEFTCTRL</scancode><qtkey>key_control</qtkey></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>\n"
    "       <buzzer>on</buzzer><led>@/ledshift</led></modifier>\n"
    "  <modifier><scancode>KEY_RIGHTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "  <modifier><scancode>KEY_LEFTCTRL</scancode><modkey>control</modkey></modifier>\n"
    "</keyboard>\n";

// A handler on a FIFO with the key map above; LED and buzzer files exist
// (except "late") and are empty.
class KbdHandlerTest : public ::testing::Test
{
protected:
    // The order matters: the key map, the brightness files, the FIFO and both environment
    // variables must be in place before the handler is constructed, because it loads its map and
    // opens its device there.
    void SetUp() override
    {
        ASSERT_FALSE(tmp.path().empty());
        std::string map = keyMap;
        // Each search starts again from the beginning of the map, so the loop ends only because
        // the folder's path holds no "@" itself.
        for (size_t at; (at = map.find('@')) != std::string::npos;)
            map.replace(at, 1, tmp.path());
        setenv("AT91SAM926x_KBD_CONF_FILE", tmp.write("keymap.xml", map).c_str(), 1);
        for (const char *f : {"buzzer", "led1", "led2", "ledshift"})
            tmp.write(f, "");
        ASSERT_EQ(mkfifo(tmp.file("event0").c_str(), 0600), 0);
        setenv("AT91SAM926x_KBD_DEV", tmp.file("event0").c_str(), 1);

        handler.reset(new AT91SAM926xKbdHandler);
        // Opening a FIFO for writing with O_NONBLOCK fails with ENXIO while nobody has it open for
        // reading. Success here therefore also shows that the handler has opened its device.
        writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        clearServerKeyEvents();
    }

    void TearDown() override
    {
        // The handler goes before the writer is closed: closing the last writer first would leave
        // it an end of file to read. A test that has already reset the handler loses nothing, as
        // reset() on an empty pointer does nothing.
        handler.reset();
        if (writer >= 0)
            close(writer);
    }

    // Writes the bytes and lets the handler take them before returning, so that consecutive calls
    // are separate reads for it. The assertion leaves only this function when it fails; the
    // calling test goes on.
    void send(const std::string &bytes)
    {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        pumpEvents();
    }

    TempDir tmp;
    std::unique_ptr<AT91SAM926xKbdHandler> handler;
    // -1 until SetUp() has opened the FIFO, so that TearDown() closes nothing if SetUp() stopped
    // early.
    int writer = -1;
};

// One input event to send, without its time stamp.
struct Ev
{
    uint16_t type;
    uint16_t code;
    int32_t value;
    // 16 is a whole record: 8 bytes of time stamp, then 2 of type, 2 of code and 4 of value.
    size_t bytes = 16; // fewer: a short read
};

// A sequence of events and everything it must leave behind: the key events at the server, in
// order, and the full text of each brightness file.
struct EventCase
{
    const char *name;
    std::vector<Ev> events;
    std::vector<ServerKeyEvent> delivered;
    // An empty string means that the file was never written. Each handled event adds a line, "255"
    // for on and "0" for off. Left Shift down, KEY_2 down and up, Shift up, KEY_2 down gives the
    // buzzer "255 0 0 0 0", one value a line: only the press of Shift has the buzzer flag, and
    // each other event switches it off again.
    std::string led1, led2, ledShift, buzzer;
};

// GoogleTest finds this by the argument's type and prints the name in failure messages, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const EventCase &c, std::ostream *os)
{
    *os << c.name;
}

// The parameter is added here and not in KbdHandlerTest, so that the same fixture also serves the
// plain TEST_F tests and EntryCopy, which has another parameter type.
class EventSequence : public KbdHandlerTest, public ::testing::WithParamInterface<EventCase>
{
};

// Shared by both EventSequence tests, so that events sent singly and events sent together are held
// to the same result. The files are compared whole: an extra, missing or reordered write fails as
// well as a wrong value.
void expectOutcome(const EventCase &c, const TempDir &tmp)
{
    EXPECT_EQ(serverKeyEvents(), c.delivered);
    EXPECT_EQ(tmp.read("led1"), c.led1);
    EXPECT_EQ(tmp.read("led2"), c.led2);
    EXPECT_EQ(tmp.read("ledshift"), c.ledShift);
    EXPECT_EQ(tmp.read("buzzer"), c.buzzer);
}

TEST_P(EventSequence, DeliversKeysAndWritesLedsAndBuzzer)
{
    const EventCase &c = GetParam();
    for (const Ev &e : c.events)
        send(inputEvent(e.type, e.code, e.value).substr(0, e.bytes));
    expectOutcome(c, tmp);
}

// A keyboard that sends faster than the server reads (a held key, a
// scanner) leaves several records waiting: one pass of the event loop takes
// them all, with the same effects in the same order as one at a time.
TEST_P(EventSequence, RecordsWaitingTogetherAreHandledInOnePass)
{
    const EventCase &c = GetParam();
    std::string records;
    for (const Ev &e : c.events) {
        if (e.bytes != 16)
            GTEST_SKIP() << "a short record would shift the ones after it";
        records += inputEvent(e.type, e.code, e.value);
    }
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
    // One direct pass instead of send(): a record left for a later pass would be missing from the
    // outcome. The longest case has 12 records, well under the 32 that one read takes.
    QCoreApplication::processEvents();
    expectOutcome(c, tmp);
}

// The fields are character, Qt key, modifier state, press and auto-repeat. 0x31 and 0x32 are the
// <unicode> values of the key map.
const ServerKeyEvent key1Press{0x31, Qt::Key_1, 0, true, false};
const ServerKeyEvent key1Release{0x31, Qt::Key_1, 0, false, false};
const ServerKeyEvent key2Press{0x32, Qt::Key_2, 0, true, false};
const ServerKeyEvent key2Release{0x32, Qt::Key_2, 0, false, false};
const ServerKeyEvent key2Repeat{0x32, Qt::Key_2, 0, true, true};
// A modifier key's own event: no character, the state after the change.
ServerKeyEvent modifierKey(int qtKey, int state, bool press, bool repeat = false)
{
    return ServerKeyEvent{0xFFFF, qtKey, state, press, repeat};
}

// Brightness files stay open from their first write on, so each file shows
// every write in order.
const EventCase eventCases[] = {
    {"key with buzzer flag: press and release",
     {{EV_KEY, KEY_1, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_1, 0}},
     {key1Press, key1Release}, "255\n0\n", "", "", "255\n0\n"},
    {"key without buzzer flag switches the buzzer off",
     {{EV_KEY, KEY_2, 1}, {EV_KEY, KEY_2, 0}},
     {key2Press, key2Release}, "", "255\n0\n", "", "0\n0\n"},
    {"auto-repeat is a press marked as auto-repeat",
     {{EV_KEY, KEY_2, 1}, {EV_KEY, KEY_2, 2}, {EV_KEY, KEY_2, 2}, {EV_KEY, KEY_2, 0}},
     {key2Press, key2Repeat, key2Repeat, key2Release}, "", "255\n255\n255\n0\n", "", "0\n0\n0\n0\n"},
    {"auto-repeat of a modifier key",
     {{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_LEFTSHIFT, 2}, {EV_KEY, KEY_LEFTSHIFT, 0}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), modifierKey(Qt::Key_Shift, shiftBit, true, true),
      modifierKey(Qt::Key_Shift, 0, false)},
     "", "", "255\n255\n0\n", "255\n255\n0\n"},
    {"any non-zero value is a press",
     {{EV_KEY, KEY_2, 0x10000}, {EV_KEY, KEY_2, -1}},
     {key2Press, key2Press}, "", "255\n255\n", "", "0\n0\n"},
    {"type 0 changes nothing",
     {{EV_SYN, KEY_1, 1}, {EV_SYN, KEY_2, 0}},
     {}, "", "", "", ""},
    {"only EV_KEY events are key events",
     {{EV_MSC, MSC_SCAN, 0x7001e}, {EV_KEY, KEY_1, 1}, {EV_SYN, SYN_REPORT, 0},
      {EV_MSC, MSC_SCAN, 0x7001e}, {EV_KEY, KEY_1, 0}, {EV_SYN, SYN_REPORT, 0},
      {EV_MSC, KEY_2, 1}, {EV_ABS, KEY_2, 0}, {EV_LED, KEY_2, 1}, {EV_REP, KEY_2, 250},
      {EV_SW, KEY_2, 1}, {EV_MAX, KEY_2, 1}},
     {key1Press, key1Release}, "255\n0\n", "", "", "255\n0\n"},
    {"short read drops the event",
     {{EV_KEY, KEY_1, 1, 10}, {EV_KEY, KEY_2, 1}},
     {key2Press}, "", "255\n", "", "0\n"},
    {"code in neither list only switches the buzzer off",
     {{EV_KEY, KEY_1, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_9, 1}, {EV_KEY, KEY_9, 0}},
     {key1Press}, "255\n", "", "", "255\n0\n0\n"},
    {"the buzzer stays on until an event switches it off",
     {{EV_KEY, KEY_1, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_2, 1}},
     {key1Press, key2Press}, "255\n", "255\n", "", "255\n0\n"},
    {"modifier bits ride on the keys while it is held",
     {{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_2, 1}, {EV_KEY, KEY_2, 0},
      {EV_KEY, KEY_LEFTSHIFT, 0}, {EV_KEY, KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), {0x32, Qt::Key_2, shiftBit, true, false},
      {0x32, Qt::Key_2, shiftBit, false, false}, modifierKey(Qt::Key_Shift, 0, false), key2Press},
     "", "255\n0\n255\n", "255\n0\n", "255\n0\n0\n0\n0\n"},
    {"releasing one modifier clears bits another still holds",
     {{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_RIGHTSHIFT, 1}, {EV_KEY, KEY_RIGHTSHIFT, 0},
      {EV_KEY, KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), modifierKey(Qt::Key_Shift, shiftBit, true),
      modifierKey(Qt::Key_Shift, 0, false), key2Press},
     "", "255\n", "255\n", "255\n0\n0\n0\n"},
    {"a code in both lists is a modifier only",
     {{EV_KEY, KEY_LEFTCTRL, 1}, {EV_KEY, KEY_2, 1}, {EV_KEY, KEY_LEFTCTRL, 0}, {EV_KEY, KEY_2, 0}},
     {modifierKey(Qt::Key_Control, controlBit, true), {0x32, Qt::Key_2, controlBit, true, false},
      modifierKey(Qt::Key_Control, 0, false), key2Release},
     "", "255\n0\n", "", "0\n0\n0\n0\n"},
    {"key without LED or character",
     {{EV_KEY, KEY_3, 1}, {EV_KEY, KEY_3, 0}},
     {{0xFFFF, Qt::Key_F1, 0, true, false}, {0xFFFF, Qt::Key_F1, 0, false, false}},
     "", "", "", "0\n0\n"},
    {"16-bit code above 255",
     {{EV_KEY, BTN_0, 1}},
     {{0x61, Qt::Key_A, 0, true, false}}, "", "", "", "0\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EventSequence, ::testing::ValuesIn(eventCases),
                         [](const ::testing::TestParamInfo<EventCase> &info) {
                             // Test names may hold only letters, digits and underscores, and these
                             // case names have spaces and punctuation, so they are converted
                             // first.
                             return caseName(info.param.name);
                         });

// Records copied out of the handler (by a caller of its accessors, or by a
// list that detaches) are records of their own: dropping them must leave the
// handler's open LED files alone, or its next write lands in whatever file
// takes the freed descriptor number.
struct EntryCopyCase
{
    // `code` and `led` must belong together in the key map, and the entry that `copyAndDrop`
    // copies must be the one for that code: otherwise the copy would concern another LED than the
    // one checked.
    const char *name;
    uint16_t code;
    const char *led;
    // Makes a copy that is destroyed before the function returns. The lambdas capture nothing and
    // so convert to this plain function pointer.
    void (*copyAndDrop)(const AT91SAM926xKbdHandler &);
};

void PrintTo(const EntryCopyCase &c, std::ostream *os)
{
    *os << c.name;
}

class EntryCopy : public KbdHandlerTest, public ::testing::WithParamInterface<EntryCopyCase>
{
};

// at(0) relies on the order of the key map: its first key is KEY_1 with "led1", its first modifier
// KEY_LEFTSHIFT with "ledshift".
const EntryCopyCase entryCopyCases[] = {
    {"key_list", KEY_1, "led1",
     [](const AT91SAM926xKbdHandler &h) { QList<KeyEntry> copy = h.keyEntries(); }},
    {"one_key", KEY_1, "led1",
     [](const AT91SAM926xKbdHandler &h) { KeyEntry copy = h.keyEntries().at(0); }},
    {"key_assigned", KEY_1, "led1",
     [](const AT91SAM926xKbdHandler &h) {
         // Constructed empty and then assigned, so that the assignment operator is tested and not
         // the copy constructor.
         KeyEntry copy;
         copy = h.keyEntries().at(0);
     }},
    {"modifier_list", KEY_LEFTSHIFT, "ledshift",
     [](const AT91SAM926xKbdHandler &h) { QList<ModifierEntry> copy = h.modifierEntries(); }},
    {"one_modifier", KEY_LEFTSHIFT, "ledshift",
     [](const AT91SAM926xKbdHandler &h) { ModifierEntry copy = h.modifierEntries().at(0); }},
    {"modifier_assigned", KEY_LEFTSHIFT, "ledshift",
     [](const AT91SAM926xKbdHandler &h) {
         // Two steps again, for the assignment operator of ModifierEntry.
         ModifierEntry copy;
         copy = h.modifierEntries().at(0);
     }},
};

TEST_P(EntryCopy, DroppedCopyLeavesTheLedWithTheHandler)
{
    const EntryCopyCase &c = GetParam();
    // The press makes the handler open the LED file; before it there is no descriptor that a copy
    // could close.
    send(inputEvent(EV_KEY, c.code, 1));
    ASSERT_EQ(tmp.read(c.led), "255\n");

    c.copyAndDrop(*handler);
    // open() returns the lowest free number. Had the dropped copy closed the LED's descriptor, the
    // decoy would probably get that number, and the "0" of the release below would end up in it.
    const int decoy = open(tmp.file("decoy").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(decoy, 0);
    send(inputEvent(EV_KEY, c.code, 0));
    close(decoy);

    EXPECT_EQ(tmp.read(c.led), "255\n0\n");
    EXPECT_EQ(tmp.read("decoy"), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryCopy, ::testing::ValuesIn(entryCopyCases),
                         [](const ::testing::TestParamInfo<EntryCopyCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(KbdHandlerTest, PartOfARecordAtTheEndOfAReadIsDropped)
{
    // The cut record is for KEY_1, which the rest of this test does not use: if it were handled
    // after all, "led1" would show it.
    const std::string partial = inputEvent(EV_KEY, KEY_1, 1).substr(0, 10);
    // 16 + 16 + 10 = 42 bytes: two whole records and a remainder.
    const std::string records = inputEvent(EV_KEY, KEY_2, 1) + inputEvent(EV_KEY, KEY_2, 0) + partial;
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
    QCoreApplication::processEvents();
    EXPECT_EQ(serverKeyEvents(), (std::vector<ServerKeyEvent>{key2Press, key2Release}));

    // Shows that the 10 bytes were not kept: put in front of this record they would shift its
    // fields, and KEY_2 would not arrive.
    send(inputEvent(EV_KEY, KEY_2, 1));
    EXPECT_EQ(serverKeyEvents(), (std::vector<ServerKeyEvent>{key2Press, key2Release, key2Press}));
    EXPECT_EQ(tmp.read("led1"), "");
    EXPECT_EQ(tmp.read("led2"), "255\n0\n255\n");
}

// One pass reads a bounded batch; the rest waits for the next passes, and
// nothing is lost or reordered across them.
TEST_F(KbdHandlerTest, ManyWaitingRecordsAreHandledAcrossPassesInOrder)
{
    // 90 records, 1440 bytes: passes of 32, 32 and 26. The write stays below PIPE_BUF (4096 on
    // Linux), so it goes into the FIFO in one piece.
    const int pairs = 45;
    std::string records;
    std::vector<ServerKeyEvent> expected;
    for (int i = 0; i < pairs; ++i) {
        // KEY_1 for every third pair, KEY_2 for the two after it. The pattern repeats every 6
        // records, which does not divide 32, so batches in the wrong order would not match.
        const uint16_t code = i % 3 ? KEY_2 : KEY_1;
        records += inputEvent(EV_KEY, code, 1) + inputEvent(EV_KEY, code, 0);
        expected.push_back(code == KEY_1 ? key1Press : key2Press);
        expected.push_back(code == KEY_1 ? key1Release : key2Release);
    }
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));

    QCoreApplication::processEvents();
    EXPECT_EQ(serverKeyEvents().size(), 32u) << "one read takes at most 32 records";
    // Two more passes are enough; the limit of 10 makes lost records a failed comparison instead
    // of an endless loop.
    for (int pass = 0; pass < 10 && serverKeyEvents().size() < expected.size(); ++pass)
        QCoreApplication::processEvents();
    EXPECT_EQ(serverKeyEvents(), expected);
}

TEST_F(KbdHandlerTest, CommandsStartedByTheServerInheritNoDescriptorOfTheHandler)
{
    send(inputEvent(EV_KEY, KEY_1, 1));
    send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1));
    std::vector<std::string> handlerFiles;
    for (const OpenFile &f : openFiles()) {
        // The test's own writer has the same path as the handler's device, so it is told apart by
        // its number. rfind() with position 0 matches only at the start of the path.
        if (f.fd == writer || f.path.rfind(tmp.path() + "/", 0) != 0)
            continue;
        handlerFiles.push_back(f.path);
        EXPECT_EQ(fcntl(f.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << f.path;
    }
    EXPECT_EQ(handlerFiles.size(), 4u) << "device, two LEDs and the buzzer";

    const std::string listing = tmp.file("fds");
    // $$ is the process id of the shell that system() starts, so the listing shows what that shell
    // inherited.
    const std::string command = "ls -l /proc/$$/fd/ > " + listing;
    ASSERT_EQ(system(command.c_str()), 0);
    const std::string inherited = tmp.read("fds");
    // Without this check an empty or failed listing would pass the loop below, which only looks
    // for what is absent.
    EXPECT_NE(inherited.find(listing), std::string::npos) << "the listing itself shows";
    // `ls -l` ends each line with the link's target, so the newline ties the match to a whole
    // path. "event0" stands for the test's writer too, which is also opened with O_CLOEXEC.
    for (const char *f : {"event0", "led1", "ledshift", "buzzer"})
        EXPECT_EQ(inherited.find(tmp.file(f) + "\n"), std::string::npos) << f;
}

TEST_F(KbdHandlerTest, LedFileThatCannotBeOpenedIsTriedAgainAtTheNextWrite)
{
    // "late" does not exist yet: the LED write fails, but the key still reaches the server.
    send(inputEvent(EV_KEY, KEY_4, 1));
    EXPECT_EQ(serverKeyEvents().size(), 1u);
    tmp.write("late", "");
    send(inputEvent(EV_KEY, KEY_4, 0));
    send(inputEvent(EV_KEY, KEY_4, 1));
    // The first "255" is lost, not made up for later: the file begins with the "0" of the release,
    // the first write after it appeared.
    EXPECT_EQ(tmp.read("late"), "0\n255\n");
}

TEST_F(KbdHandlerTest, DestructionClosesDeviceLedAndBuzzerFiles)
{
    send(inputEvent(EV_KEY, KEY_1, 1));
    send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1));
    const std::vector<std::string> open = openFilesUnder(tmp.path());
    for (const char *f : {"event0", "led1", "ledshift", "buzzer"})
        EXPECT_NE(std::find(open.begin(), open.end(), tmp.file(f)), open.end()) << f;

    handler.reset();
    EXPECT_EQ(openFilesUnder(tmp.path()), std::vector<std::string>{tmp.file("event0")})
        << "only the test's own writer stays open";
}

TEST_F(KbdHandlerTest, ModifierStateAndLastKeyAreKept)
{
    send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1));
    send(inputEvent(EV_KEY, KEY_LEFTCTRL, 1));
    EXPECT_EQ(int(handler->currentModifiers()), shiftBit | controlBit);
    send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 0));
    // Releasing Shift clears only its own bit; Control is still held and keeps its bit.
    EXPECT_EQ(int(handler->currentModifiers()), controlBit);
}

// No fixture here, because KbdHandlerTest always provides a device. The brightness files do exist,
// so that a stray write would succeed and show in them.
TEST(KbdHandlerWithoutDevice, LoadsTheKeyMapAndTouchesNoFile)
{
    TempDir tmp;
    const std::string map = "<keyboard><buzzer><path>" + tmp.file("buzzer") +
                            "</path></buzzer><key><scancode>KEY_1</scancode><led>" +
                            tmp.file("led1") + "</led></key></keyboard>";
    setenv("AT91SAM926x_KBD_CONF_FILE", tmp.write("keymap.xml", map).c_str(), 1);
    setenv("AT91SAM926x_KBD_DEV", tmp.file("missing").c_str(), 1);
    tmp.write("buzzer", "");
    tmp.write("led1", "");

    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(handler.keyEntries().size(), 1);
    // The constructor got no device and a further attempt reports -1; the key map is loaded all
    // the same.
    EXPECT_EQ(handler.openKbdDevice(), -1);
    pumpEvents();
    EXPECT_TRUE(openFilesUnder(tmp.path()).empty());
    EXPECT_EQ(tmp.read("buzzer"), "");
    EXPECT_EQ(tmp.read("led1"), "");
}

TEST(Brightness, BuzzerWithoutPathOrFileFails)
{
    TempDir tmp;
    setenv("AT91SAM926x_KBD_CONF_FILE", "", 1);
    setenv("AT91SAM926x_KBD_DEV", tmp.file("missing").c_str(), 1);
    AT91SAM926xKbdHandler handler;
    // No buzzer path has been loaded yet: the call reports -1.
    EXPECT_EQ(handler.buzzerOn(), -1);

    const std::string map = "<buzzer><path>" + tmp.file("buzzer") + "</path></buzzer>";
    // A map can be loaded into a handler that already exists, and the buzzer calls below use its
    // path.
    ASSERT_TRUE(handler.loadKeyMap(QString::fromAscii(tmp.write("map.xml", map).c_str())));
    EXPECT_EQ(handler.buzzerOn(), -1); // no such file yet
    tmp.write("buzzer", "");
    // The failure just before is not remembered: the file is opened once it exists, and 0 means
    // success.
    EXPECT_EQ(handler.buzzerOn(), 0);
    EXPECT_EQ(handler.buzzerOff(), 0);
    EXPECT_EQ(tmp.read("buzzer"), "255\n0\n");
}

// Each object holds its own descriptor: a copy or an assignment carries the
// path only, and an object that takes another path lets go of its file.
TEST(BrightnessFile, DescriptorStaysWithItsObject)
{
    TempDir tmp;
    const QString a = QString::fromAscii(tmp.write("a", "").c_str());
    const QString b = QString::fromAscii(tmp.write("b", "").c_str());
    using Files = std::vector<std::string>;
    {
        BrightnessFile led(a);
        // The file is opened by the first write, not by the constructor, so this must come before
        // the copy: only then is there a descriptor that could be carried over.
        ASSERT_TRUE(led.on());
        BrightnessFile copy(led);
        EXPECT_FALSE(copy.isOpen());
        EXPECT_EQ(copy.path(), a);
        // An assignment that first closed its own file would lose the descriptor here.
        led = led;
        EXPECT_TRUE(led.isOpen()) << "assigned to itself";

        BrightnessFile other(b);
        ASSERT_TRUE(other.on());
        EXPECT_EQ(openFilesUnder(tmp.path()), (Files{tmp.file("a"), tmp.file("b")}));
        // `other` takes the path of "a" and closes "b"; as `copy` was never opened, the only file
        // left open is the one `led` holds.
        other = copy;
        EXPECT_FALSE(other.isOpen());
        EXPECT_EQ(other.path(), a);
        EXPECT_EQ(openFilesUnder(tmp.path()), Files{tmp.file("a")});
        // Opens "a" a second time, for `other` alone; `led` keeps its own descriptor.
        EXPECT_TRUE(other.off());
        EXPECT_TRUE(led.isOpen());
    }
    EXPECT_TRUE(openFilesUnder(tmp.path()).empty());
    // Only the "255" from before the assignment: the later off() went to "a".
    EXPECT_EQ(tmp.read("b"), "255\n");
}

} // namespace
