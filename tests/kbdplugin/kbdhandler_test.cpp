// The keyboard handler end to end: input events written into a FIFO that
// the handler reads as its event device, LED and buzzer brightness files in
// a temporary folder, and the key events that reach the QWS server. What
// the keys translate to is tested on the translation alone
// (keytranslator_test.cpp); here the records, the files and the server.

#include "at91sam926xkbdhandler.h"
#include "brightness.h"
#include "casename.h"
#include "eventdevice.h"
#include "handleronfifo.h"
#include "inputevent.h"
#include "kbdtestcases.h"
#include "keypadsetup.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "tempdir.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kbdtest;

// A handler on a FIFO with the key map of kbdtestkeymap.h; LED and buzzer
// files exist (except "late") and are empty.
class KbdHandlerTest : public HandlerOnFifo
{
protected:
    void prepare() override
    {
        useKeyMap(tmp, inFolder(keyMap, tmp.path()));
        for (const char *f : {"buzzer", "led1", "led2", "ledshift"})
            tmp.write(f, "");
    }
};

struct Ev
{
    uint16_t type;
    uint16_t code;
    int32_t value;
    size_t split = 0; // more: the record comes in two writes, the first this long
};

struct EventCase
{
    const char *name;
    std::vector<Ev> events;
    std::vector<ServerKeyEvent> delivered;
    std::string led1, led2, ledShift, buzzer;
    std::optional<std::vector<uint16_t>> keysDownOnDevice = std::nullopt;
};

PRINT_CASE_BY_NAME(EventCase)

class EventSequence : public KbdHandlerTest, public ::testing::WithParamInterface<EventCase>
{
protected:
    void SetUp() override
    {
        KbdHandlerTest::SetUp();
        eventdevice::keysDown = GetParam().keysDownOnDevice;
    }
    void TearDown() override
    {
        eventdevice::reset();
        KbdHandlerTest::TearDown();
    }
};

// Of an EventCase or a TranslationCase.
template <class Case>
void expectOutcome(const Case &c, const TempDir &tmp)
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
    for (const Ev &e : c.events) {
        const std::string record = inputEvent(e.type, e.code, e.value);
        if (e.split)
            send(record.substr(0, e.split));
        send(record.substr(e.split));
    }
    expectOutcome(c, tmp);
}

// A keyboard that sends faster than the server reads (a held key, a
// scanner) leaves several records waiting: one pass of the event loop takes
// them all, with the same effects in the same order as one at a time.
TEST_P(EventSequence, RecordsWaitingTogetherAreHandledInOnePass)
{
    const EventCase &c = GetParam();
    std::string records;
    for (const Ev &e : c.events)
        records += inputEvent(e.type, e.code, e.value);
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
    QCoreApplication::processEvents();
    expectOutcome(c, tmp);
}

// The translation's cases (kbdtestcases.h), their records waiting
// together: the same effects in one pass as one at a time.
class TranslationInOnePass : public KbdHandlerTest,
                             public ::testing::WithParamInterface<TranslationCase>
{
};

TEST_P(TranslationInOnePass, RecordsWaitingTogetherAreHandledInOnePass)
{
    const TranslationCase &c = GetParam();
    std::string records;
    for (const auto &e : c.events)
        records += inputEvent(EV_KEY, e.first, e.second);
    ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
    QCoreApplication::processEvents();
    expectOutcome(c, tmp);
}

INSTANTIATE_TEST_SUITE_P(Cases, TranslationInOnePass, ::testing::ValuesIn(translationCases),
                         [](const ::testing::TestParamInfo<TranslationCase> &info) {
                             return caseName(info.param.name);
                         });

// Brightness files stay open from their first write on, so each file shows
// every write in order.
const EventCase eventCases[] = {
    {"type 0 changes nothing",
     {{EV_SYN, KEY_1, 1}, {EV_SYN, KEY_2, 0}},
     {}, "", "", "", ""},
    {"only EV_KEY events are key events",
     {{EV_MSC, MSC_SCAN, 0x7001e}, {EV_KEY, KEY_1, 1}, {EV_SYN, SYN_REPORT, 0},
      {EV_MSC, MSC_SCAN, 0x7001e}, {EV_KEY, KEY_1, 0}, {EV_SYN, SYN_REPORT, 0},
      {EV_MSC, KEY_2, 1}, {EV_ABS, KEY_2, 0}, {EV_LED, KEY_2, 1}, {EV_REP, KEY_2, 250},
      {EV_SW, KEY_2, 1}, {EV_MAX, KEY_2, 1}},
     {key1Press, key1Release}, "255\n0\n", "", "", "255\n0\n"},
    {"a record that comes in two reads is one event",
     {{EV_KEY, KEY_1, 1, 10}, {EV_KEY, KEY_1, 0, 15}, {EV_KEY, KEY_2, 1, 1}},
     {key1Press, key1Release, key2Press}, "255\n0\n", "255\n", "", "255\n0\n0\n"},
    // A slow reader: the kernel dropped events, a release among them.
    {"events dropped on a device that cannot tell: everything held is released, in order",
     {{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_2, 1}, {EV_KEY, KEY_1, 1}, {EV_SYN, SYN_DROPPED, 0},
      {EV_KEY, KEY_2, 0}, {EV_KEY, KEY_4, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_2, 1}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), {0x32, Qt::Key_2, shiftBit, true, false},
      {0x31, Qt::Key_1, shiftBit, true, false}, modifierKey(Qt::Key_Shift, 0, false), key2Release,
      key1Release, key2Press},
     "255\n0\n", "255\n0\n255\n", "255\n0\n", "255\n0\n255\n0\n0\n0\n0\n"},
    {"events dropped: what the device has up is released, a modifier it has down is pressed",
     {{EV_KEY, KEY_LEFTSHIFT, 1}, {EV_KEY, KEY_1, 1}, {EV_KEY, KEY_2, 1}, {EV_SYN, SYN_DROPPED, 0},
      {EV_SYN, SYN_REPORT, 0}, {EV_KEY, KEY_1, 0}},
     {modifierKey(Qt::Key_Shift, shiftBit, true), {0x31, Qt::Key_1, shiftBit, true, false},
      {0x32, Qt::Key_2, shiftBit, true, false}, modifierKey(Qt::Key_Shift, 0, false), key2Release,
      modifierKey(Qt::Key_Control, controlBit, true), {0x31, Qt::Key_1, controlBit, false, false}},
     "255\n0\n", "255\n0\n", "255\n0\n", "255\n255\n0\n0\n0\n0\n0\n",
     std::vector<uint16_t>{KEY_1, KEY_LEFTCTRL}},};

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

PRINT_CASE_BY_NAME(EntryCopyCase)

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

// A stream (a pty, a FIFO, a serial bridge) hands the bytes over as they
// were written: ten presses and releases in 40-byte pieces, each piece read
// on its own, are ten presses and releases.
TEST_F(KbdHandlerTest, RecordsSplitAcrossReadsAreKeptWhole)
{
    std::string records;
    std::vector<ServerKeyEvent> expected;
    for (int i = 0; i < 10; ++i) {
        records += inputEvent(EV_KEY, KEY_2, 1) + inputEvent(EV_KEY, KEY_2, 0);
        expected.push_back(key2Press);
        expected.push_back(key2Release);
    }
    for (size_t at = 0; at < records.size(); at += 40)
        send(records.substr(at, 40));
    EXPECT_EQ(serverKeyEvents(), expected);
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

// The server ends (a restart of the runtime) while a key that sounds the
// buzzer and a modifier are held: nothing may stay lit or sounding.
TEST_F(KbdHandlerTest, DestructionSwitchesOffAndClosesDeviceLedAndBuzzerFiles)
{
    send(inputEvent(EV_KEY, KEY_1, 1));
    send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1));
    const std::vector<std::string> open = openFilesUnder(tmp.path());
    for (const char *f : {"event0", "led1", "ledshift", "buzzer"})
        EXPECT_NE(std::find(open.begin(), open.end(), tmp.file(f)), open.end()) << f;

    handler.reset();
    EXPECT_EQ(openFilesUnder(tmp.path()), std::vector<std::string>{tmp.file("event0")})
        << "only the test's own writer stays open";
    EXPECT_EQ(tmp.read("led1"), "255\n0\n");
    EXPECT_EQ(tmp.read("ledshift"), "255\n0\n");
    EXPECT_EQ(tmp.read("buzzer"), "255\n255\n0\n");
    EXPECT_EQ(tmp.read("led2"), "") << "an LED never lit is not written";
}

TEST(KbdHandlerWithoutDevice, LoadsTheKeyMapAndTouchesNoFile)
{
    TempDir tmp;
    const std::string map = "<keyboard><buzzer><path>" + tmp.file("buzzer") +
                            "</path></buzzer><key><scancode>KEY_1</scancode><led>" +
                            tmp.file("led1") + "</led></key></keyboard>";
    useKeyMap(tmp, map);
    useDevice(tmp.file("missing"));
    tmp.write("buzzer", "");
    tmp.write("led1", "");

    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(handler.keyEntries().size(), 1);
    EXPECT_EQ(handler.openKbdDevice(), -1);
    pumpEvents();
    EXPECT_TRUE(openFilesUnder(tmp.path()).empty());
    EXPECT_EQ(tmp.read("buzzer"), "");
    EXPECT_EQ(tmp.read("led1"), "");
}

// With a UTF-8 locale, a key map, an LED and a buzzer whose names have
// letters beyond ASCII (and beyond Latin-1) are found under those names:
// the names from the environment and from the key map reach the file
// system in its own bytes, as Qt's files take them.
TEST(NonAsciiNames, KeyMapLedAndBuzzerAreFoundByTheirNames)
{
    struct LocaleCodec
    {
        QTextCodec *const before = QTextCodec::codecForLocale();
        LocaleCodec() { QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8")); }
        ~LocaleCodec() { QTextCodec::setCodecForLocale(before); }
    } utf8;
    TempDir tmp;
    ASSERT_EQ(mkdir(tmp.file("Größe").c_str(), 0700), 0);
    const std::string led = tmp.write("Größe/led-é", "");
    const std::string buzzer = tmp.write("Größe/summer-Ω", "");
    useKeyMapFile(tmp.write("Größe/keymap.xml",
                            "<keyboard><buzzer><path>" + buzzer + "</path></buzzer>"
                            "<key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><buzzer>on</buzzer>"
                            "<led>" + led + "</led></key></keyboard>"));
    ASSERT_TRUE(useFifoDevice(tmp.file("event0")));

    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(handler.keyEntries().size(), 1);
    const int writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::string press = inputEvent(EV_KEY, KEY_1, 1);
    ASSERT_EQ(write(writer, press.data(), press.size()), ssize_t(press.size()));
    pumpEvents();
    close(writer);
    EXPECT_EQ(readFile(led), "255\n");
    EXPECT_EQ(readFile(buzzer), "255\n");
}

TEST(Brightness, BuzzerWithoutPathOrFileFails)
{
    TempDir tmp;
    useKeyMapFile("");
    useDevice(tmp.file("missing"));
    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(handler.buzzerOn(), -1);

    const std::string map = "<buzzer><path>" + tmp.file("buzzer") + "</path></buzzer>";
    ASSERT_TRUE(handler.loadKeyMap(QString::fromAscii(tmp.write("map.xml", map).c_str())));
    EXPECT_EQ(handler.buzzerOn(), -1); // no such file yet
    tmp.write("buzzer", "");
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
