// The key map under a running server: changed in place, renamed into
// place, broken, removed, changed a hundred times, changed with keys held;
// the lines the handler writes about its key map on standard error; and the
// device settings the key map gives (auto-repeat, grab) as the handler asks
// the device for them.

#include "at91sam926xkbdhandler.h"
#include "casename.h"
#include "eventdevice.h"
#include "handleronfifo.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "outputcapture.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "serverloop.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const int shift = Qt::ShiftModifier;

// KEY_1 types '1' and sounds the buzzer; KEY_2 types '2', '@' with Shift.
const char mapA[] =
    "<keyboard>\n"
    "  <buzzer><path>@/buzzer</path></buzzer>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_1</qtkey><unicode>0x0031</unicode>\n"
    "       <buzzer>on</buzzer><led>@/led1</led></key>\n"
    "  <key><scancode>KEY_2</scancode><qtkey>key_2</qtkey><unicode>0x0032</unicode>\n"
    "       <shiftqtkey>key_at</shiftqtkey><shiftunicode>0x0040</shiftunicode></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>\n"
    "       <led>@/ledshift</led></modifier>\n"
    "</keyboard>\n";
// KEY_1 types 'a' and lights another LED; no buzzer.
const char mapB[] =
    "<keyboard>\n"
    "  <key><scancode>KEY_1</scancode><qtkey>key_a</qtkey><unicode>0x0061</unicode>\n"
    "       <led>@/led1b</led></key>\n"
    "  <modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey></modifier>\n"
    "</keyboard>\n";

const ServerKeyEvent key1Press{0x31, Qt::Key_1, 0, true, false};
const ServerKeyEvent keyAPress{0x61, Qt::Key_A, 0, true, false};
const ServerKeyEvent keyARelease{0x61, Qt::Key_A, 0, false, false};

// The handler takes a change up within this time.
const auto reloadLimit = 2000ms;

// How often the handler has read the file `name` of `folder` since it was
// made: each closing of a descriptor opened for reading only. The test's
// own writes are not readings. The kernel merges an event into the same
// one before it while that waits unread: look after each reading.
class ReadCount
{
public:
    ReadCount(const std::string &folder, const std::string &name) : name(name)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, folder.c_str(), IN_CLOSE_NOWRITE);
    }
    ~ReadCount() { close(fd); }

    int reads()
    {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(buffer + at);
                at += sizeof(inotify_event) + e->len;
                if (e->len > 0 && name == e->name)
                    ++count;
            }
        }
        return count;
    }

private:
    std::string name;
    int fd = -1;
    int count = 0;
};

// A handler on a FIFO with mapA in keymap.xml of the test's folder, its
// standard error captured; the tests change the key map under it.
class KeyMapChanges : public HandlerOnFifo
{
protected:
    void prepare() override
    {
        for (const char *f : {"buzzer", "led1", "led1b", "ledshift"})
            tmp.write(f, "");
        mapFile = useKeyMap(tmp, in(mapA));
        reads.reset(new ReadCount(tmp.path(), "keymap.xml"));
        capture.reset(new OutputCapture(STDERR_FILENO));
    }

    std::string in(const char *map) const { return inFolder(map, tmp.path()); }

    void key(uint16_t code, int value) { send(inputEvent(EV_KEY, code, value)); }

    // Written in place and closed, or written beside it and renamed.
    void writeInPlace(const std::string &map) { writeFile(mapFile, map); }
    void renameIntoPlace(const std::string &map)
    {
        writeFile(mapFile + ".new", map);
        ASSERT_EQ(rename((mapFile + ".new").c_str(), mapFile.c_str()), 0);
    }

    // What the handler has said on standard error so far.
    std::string said() { return capture->sofar(); }
    // Serves until the handler has said `what` `times` times in all.
    bool saysWithin(const std::string &what, int times = 1)
    {
        return serveUntil([&] { return countOf(said(), what) >= times; }, reloadLimit);
    }
    std::string loadedLine(const char *counts) const
    {
        return "AT91SAM926xKbdHandler: key map " + mapFile + " loaded: " + counts + "\n";
    }

    std::string mapFile;
    std::unique_ptr<ReadCount> reads;
    std::unique_ptr<OutputCapture> capture;
};

enum class Change { InPlace, ByRename, LinkMadeAnew };

struct ChangeCase
{
    const char *name;
    Change how;
};

PRINT_CASE_BY_NAME(ChangeCase)

class NewKeyMap : public KeyMapChanges, public ::testing::WithParamInterface<ChangeCase>
{
};

// The new map takes over, read once, whole, with one line; its LED files
// are opened at their first write and the old ones are let go.
TEST_P(NewKeyMap, TakesOverAMomentAfterTheChange)
{
    key(KEY_1, 1);
    key(KEY_1, 0);
    EXPECT_EQ(reads->reads(), 1);
    if (GetParam().how == Change::InPlace) {
        writeInPlace(in(mapB));
    } else if (GetParam().how == Change::ByRename) {
        renameIntoPlace(in(mapB));
    } else {
        // The key map's path is a link; a new one leads to the new map.
        const std::string target = tmp.write("keymap-b.xml", in(mapB));
        ASSERT_EQ(symlink(target.c_str(), (mapFile + ".new").c_str()), 0);
        ASSERT_EQ(rename((mapFile + ".new").c_str(), mapFile.c_str()), 0);
    }
    ASSERT_TRUE(saysWithin(" loaded: ")) << said();
    EXPECT_EQ(said(), loadedLine("1 key and 1 modifier"));
    if (GetParam().how != Change::LinkMadeAnew) {
        EXPECT_EQ(reads->reads(), 2) << "the changed map is read once";
    }

    clearServerKeyEvents();
    key(KEY_1, 1);
    key(KEY_1, 0);
    EXPECT_EQ(serverKeyEvents(), (std::vector<ServerKeyEvent>{keyAPress, keyARelease}));
    // Every open file is switched off at the change, as at a hang-up.
    EXPECT_EQ(tmp.read("led1"), "255\n0\n0\n");
    EXPECT_EQ(tmp.read("led1b"), "255\n0\n");
    EXPECT_EQ(tmp.read("buzzer"), "255\n0\n0\n") << "the new map has no buzzer";
    const std::vector<std::string> open = openFilesUnder(tmp.path());
    EXPECT_EQ(std::count(open.begin(), open.end(), tmp.file("led1")), 0);
    EXPECT_EQ(std::count(open.begin(), open.end(), tmp.file("buzzer")), 0);
}

const ChangeCase changeCases[] = {
    {"written_in_place", Change::InPlace},
    {"renamed_into_place", Change::ByRename},
    {"a_link_made_anew_to_another_file", Change::LinkMadeAnew},
};

INSTANTIATE_TEST_SUITE_P(Cases, NewKeyMap, ::testing::ValuesIn(changeCases),
                         [](const ::testing::TestParamInfo<ChangeCase> &info) {
                             return std::string(info.param.name);
                         });

// A key map reached through a link: the file it leads to is watched too,
// in another folder.
TEST_F(KeyMapChanges, TheFileALinkLeadsToIsWatched)
{
    ASSERT_EQ(mkdir(tmp.file("maps").c_str(), 0700), 0);
    const std::string target = tmp.write("maps/panel.xml", in(mapA));
    ASSERT_EQ(symlink(target.c_str(), (mapFile + ".new").c_str()), 0);
    ASSERT_EQ(rename((mapFile + ".new").c_str(), mapFile.c_str()), 0);
    ASSERT_TRUE(saysWithin(" loaded: ")) << said();
    writeFile(target, in(mapB));
    ASSERT_TRUE(saysWithin(" loaded: ", 2)) << said();
    key(KEY_1, 1);
    EXPECT_EQ(serverKeyEvents().back(), keyAPress);
}

// The key map is read at the start and at a change of its own, never else:
// not while the server idles, not when another file of its folder changes.
TEST_F(KeyMapChanges, NothingIsReadWhileTheKeyMapStaysAsItIs)
{
    runServerLoop(300ms);
    tmp.write("other.xml", in(mapB));
    ASSERT_EQ(rename(tmp.file("other.xml").c_str(), tmp.file("another.xml").c_str()), 0);
    key(KEY_1, 1); // the handler's own LED writes
    runServerLoop(300ms);
    EXPECT_EQ(reads->reads(), 1);
    EXPECT_EQ(said(), "");
}

struct BrokenCase
{
    const char *name;
    // Makes the key map unusable.
    void (*breakIt)(const std::string &mapFile);
    std::string lineStart, lineEnd; // "@" for the key map's path
};

PRINT_CASE_BY_NAME(BrokenCase)

class BrokenKeyMap : public KeyMapChanges, public ::testing::WithParamInterface<BrokenCase>
{
};

// A key map that cannot be read, or whose XML stops early, leaves the one
// in force, with one line that says where; a whole one then takes over.
TEST_P(BrokenKeyMap, LeavesTheKeyMapInForce)
{
    const BrokenCase &c = GetParam();
    c.breakIt(mapFile);
    ASSERT_TRUE(saysWithin("AT91SAM926xKbdHandler")) << said();
    const std::string line = said();
    EXPECT_EQ(line.rfind(inFolder(c.lineStart, mapFile), 0), 0u) << line;
    EXPECT_EQ(countOf(line, "\n"), 1) << line;
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), c.lineEnd.size())), c.lineEnd) << line;
    key(KEY_1, 1);
    EXPECT_EQ(serverKeyEvents(), std::vector<ServerKeyEvent>{key1Press});

    unlink(mapFile.c_str());
    rmdir(mapFile.c_str());
    renameIntoPlace(in(mapB));
    ASSERT_TRUE(saysWithin(" loaded: ")) << said();
    key(KEY_1, 0);
    key(KEY_1, 1);
    EXPECT_EQ(serverKeyEvents().back(), keyAPress);
}

const BrokenCase brokenCases[] = {
    {"cut_off_inside_a_key",
     [](const std::string &f) {
         writeFile(f, "<keyboard>\n  <key><scancode>KEY_1</scancode><qtkey>key_b</qtkey></key>\n"
                      "  <key><scancode>KEY_2</sca");
     },
     "AT91SAM926xKbdHandler: key map @ stops early at line 3, column ",
     "; keeping the key map in force\n"},
    {"not_well_formed",
     [](const std::string &f) { writeFile(f, "<keyboard><key></kye></keyboard>\n"); },
     "AT91SAM926xKbdHandler: key map @ stops early at line 1, column ",
     "; keeping the key map in force\n"},
    {"emptied", [](const std::string &f) { writeFile(f, ""); },
     "AT91SAM926xKbdHandler: key map @ stops early at line 1, column 1 (",
     "; keeping the key map in force\n"},
    {"removed", [](const std::string &f) { unlink(f.c_str()); },
     "AT91SAM926xKbdHandler: cannot read key map @: No such file or directory; "
     "keeping the key map in force\n",
     ""},
    {"a_folder_in_its_place",
     [](const std::string &f) {
         unlink(f.c_str());
         mkdir(f.c_str(), 0700);
     },
     "AT91SAM926xKbdHandler: cannot read key map @: ", "; keeping the key map in force\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenKeyMap, ::testing::ValuesIn(brokenCases),
                         [](const ::testing::TestParamInfo<BrokenCase> &info) {
                             return std::string(info.param.name);
                         });

// Keys held as the map changes are released for the application at once,
// in the order they went down and at the level of their press, and their
// LEDs and the buzzer go off, as at a hang-up. Their releases from the
// keypad then deliver nothing more; a key still held that repeats is
// pressed anew under the new map.
TEST_F(KeyMapChanges, KeysHeldAreReleasedOnceAndTheNewMapTakesTheNextPress)
{
    key(KEY_LEFTSHIFT, 1);
    key(KEY_2, 1);
    key(KEY_1, 1);
    writeInPlace(in(mapB));
    ASSERT_TRUE(saysWithin(" loaded: ")) << said();
    EXPECT_EQ(int(handler->currentModifiers()), 0);
    const std::vector<ServerKeyEvent> atTheReload = {
        {0xFFFF, Qt::Key_Shift, shift, true, false},
        {0x40, Qt::Key_At, shift, true, false},
        {0x31, Qt::Key_1, shift, true, false},
        {0xFFFF, Qt::Key_Shift, 0, false, false},
        {0x40, Qt::Key_At, 0, false, false},
        {0x31, Qt::Key_1, 0, false, false},
    };
    EXPECT_EQ(serverKeyEvents(), atTheReload);
    EXPECT_EQ(tmp.read("led1"), "255\n0\n");
    EXPECT_EQ(tmp.read("ledshift"), "255\n0\n");
    EXPECT_EQ(tmp.read("buzzer"), "0\n0\n255\n0\n");

    // Let go on the keypad, KEY_1 after a repeat: its repeat is a press of
    // the new map's key, whose release comes.
    clearServerKeyEvents();
    key(KEY_LEFTSHIFT, 0);
    key(KEY_2, 0);
    key(KEY_1, 2);
    key(KEY_1, 0);
    key(KEY_1, 1);
    EXPECT_EQ(serverKeyEvents(), (std::vector<ServerKeyEvent>{{0x61, Qt::Key_A, 0, true, true},
                                                              keyARelease, keyAPress}));
}

// A hundred changes, every other one by a rename: each is read once and
// said once, and no descriptor stays behind (the old maps' LED files, the
// readings, the watch).
TEST_F(KeyMapChanges, AHundredChangesLeaveNoDescriptorBehind)
{
    key(KEY_1, 1);
    key(KEY_1, 0);
    pumpEvents();
    const size_t descriptors = openFiles().size();
    ASSERT_EQ(reads->reads(), 1);
    const int changes = 100;
    for (int i = 1; i <= changes; ++i) {
        const std::string map = in(i % 2 ? mapB : mapA);
        if (i % 4 < 2)
            writeInPlace(map);
        else
            renameIntoPlace(map);
        ASSERT_TRUE(saysWithin(" loaded: ", i)) << "change " << i;
        clearServerKeyEvents();
        key(KEY_1, 1);
        key(KEY_1, 0);
        ASSERT_EQ(serverKeyEvents().size(), 2u) << "change " << i;
        EXPECT_EQ(serverKeyEvents().at(0).keycode, i % 2 ? int(Qt::Key_A) : int(Qt::Key_1));
        EXPECT_EQ(reads->reads(), i + 1) << "change " << i;
    }
    pumpEvents();
    EXPECT_EQ(openFiles().size(), descriptors);
    EXPECT_EQ(countOf(said(), "AT91SAM926xKbdHandler"), changes);
}

// The first reading says nothing when it reads the map whole; else one line
// like the device's, and the map is waited for.
struct StartCase
{
    const char *name;
    // The key map's path in the test's folder, made as the case needs.
    std::string (*make)(const TempDir &tmp);
    std::string line; // "@" for the key map's path; "*" for any text
    size_t keysKept;
};

PRINT_CASE_BY_NAME(StartCase)

class KeyMapAtStart : public ::testing::TestWithParam<StartCase>
{
};

bool matches(const std::string &text, const std::string &pattern)
{
    const size_t star = pattern.find('*');
    if (star == std::string::npos)
        return text == pattern;
    const std::string before = pattern.substr(0, star);
    const std::string after = pattern.substr(star + 1);
    return text.size() >= before.size() + after.size() && text.compare(0, before.size(), before) == 0
           && text.compare(text.size() - after.size(), after.size(), after) == 0;
}

TEST_P(KeyMapAtStart, SaysWhatWentWrongAndWaitsForAWholeMap)
{
    const StartCase &c = GetParam();
    TempDir tmp;
    const std::string map = c.make(tmp);
    useKeyMapFile(map);
    useDevice(tmp.file("no-device"));
    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    const std::string atStart = capture.sofar();
    const std::string device = "AT91SAM926xKbdHandler: cannot open keyboard device " +
                               tmp.file("no-device") + ": No such file or directory; waiting for it\n";
    ASSERT_EQ(atStart.rfind(device, 0), 0u) << atStart;
    EXPECT_TRUE(matches(atStart.substr(device.size()), inFolder(c.line, map))) << atStart;
    EXPECT_EQ(size_t(handler.keyEntries().size()), c.keysKept);
    if (c.line.empty())
        return;

    unlink(map.c_str());
    rmdir(map.c_str());
    mkdir(map.substr(0, map.rfind('/')).c_str(), 0700);
    tmp.write("new.xml", inFolder(mapB, tmp.path()));
    ASSERT_EQ(rename(tmp.file("new.xml").c_str(), map.c_str()), 0);
    ASSERT_TRUE(serveUntil([&] { return countOf(capture.sofar(), " loaded: ") == 1; }, reloadLimit))
        << capture.sofar();
    EXPECT_EQ(handler.keyEntries().size(), 1);
    EXPECT_EQ(handler.keyEntries().at(0).qtKey, int(Qt::Key_A));
}

const StartCase startCases[] = {
    {"read_whole: nothing said",
     [](const TempDir &tmp) { return tmp.write("keymap.xml", inFolder(mapA, tmp.path())); }, "", 2},
    {"missing",
     [](const TempDir &tmp) { return tmp.file("keymap.xml"); },
     "AT91SAM926xKbdHandler: cannot read key map @: No such file or directory; waiting for it\n", 0},
    {"in_a_folder_made_later",
     [](const TempDir &tmp) { return tmp.file("later/keymap.xml"); },
     "AT91SAM926xKbdHandler: cannot read key map @: No such file or directory; waiting for it\n", 0},
    {"a_folder",
     [](const TempDir &tmp) {
         mkdir(tmp.file("keymap.xml").c_str(), 0700);
         return tmp.file("keymap.xml");
     },
     "AT91SAM926xKbdHandler: cannot read key map @: *; waiting for it\n", 0},
    {"cut_off_after_a_key",
     [](const TempDir &tmp) {
         return tmp.write("keymap.xml", "<keyboard>\n  <key><scancode>KEY_1</scancode></key>\n"
                                        "  <modifier><scancode>KEY_LEFTSHIFT</scan");
     },
     "AT91SAM926xKbdHandler: key map @ stops early at line 3, column *; "
     "1 key and 0 modifiers kept\n",
     1},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyMapAtStart, ::testing::ValuesIn(startCases),
                         [](const ::testing::TestParamInfo<StartCase> &info) {
                             return caseName(info.param.name);
                         });

// The settings of the key map as the handler asks the device for them when
// it opens it, and again when a new map takes over.
using Requests = std::vector<eventdevice::Request>;
const eventdevice::Request::Kind setRepeat = eventdevice::Request::setRepeat;
const eventdevice::Request::Kind grab = eventdevice::Request::grab;

struct SettingsCase
{
    const char *name;
    const char *settings; // in the key map, before its one key
    Requests atOpen;
    // After the map changed to the same without its <grab>.
    Requests afterReload;
};

PRINT_CASE_BY_NAME(SettingsCase)

class DeviceSettings : public ::testing::TestWithParam<SettingsCase>
{
protected:
    void SetUp() override { eventdevice::repeat = std::array<unsigned, 2>{500, 33}; }
    void TearDown() override { eventdevice::reset(); }
};

std::string withSettings(const std::string &settings)
{
    return "<keyboard>" + settings + "<key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>"
           "</keyboard>";
}

std::string withoutGrab(std::string settings)
{
    const size_t at = settings.find("<grab>");
    return at == std::string::npos ? settings : settings.erase(at, settings.find("</grab>") + 7 - at);
}

TEST_P(DeviceSettings, AreAskedForAtOpenAndWhenANewMapTakesOver)
{
    const SettingsCase &c = GetParam();
    TempDir tmp;
    const std::string map = useKeyMap(tmp, withSettings(c.settings));
    ASSERT_TRUE(useFifoDevice(tmp.file("event0")));
    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    EXPECT_EQ(eventdevice::requests, c.atOpen);

    eventdevice::requests.clear();
    writeFile(map, withSettings(withoutGrab(c.settings)));
    ASSERT_TRUE(serveUntil([&] { return countOf(capture.sofar(), " loaded: ") == 1; }, reloadLimit));
    EXPECT_EQ(eventdevice::requests, c.afterReload);
    EXPECT_EQ(countOf(capture.text(), "AT91SAM926xKbdHandler"), 1) << "the reload's line alone";
}

const SettingsCase settingsCases[] = {
    {"none: the kernel's own stay", "", {}, {}},
    {"delay, period and grab", "<repeat><delay>250</delay><period>40</period></repeat><grab>on</grab>",
     {{setRepeat, 250, 40}, {grab, 1, 0}}, {{setRepeat, 250, 40}, {grab, 0, 0}}},
    {"a period alone keeps the kernel's delay", "<repeat><period>40</period></repeat>",
     {{setRepeat, 500, 40}}, {{setRepeat, 500, 40}}},
    {"off", "<repeat>off</repeat>", {{setRepeat, 0, 0}}, {{setRepeat, 0, 0}}},
    {"grab off: nothing to let go", "<grab>off</grab>", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceSettings, ::testing::ValuesIn(settingsCases),
                         [](const ::testing::TestParamInfo<SettingsCase> &info) {
                             return caseName(info.param.name);
                         });

// A device that takes no such settings (here a FIFO): one line for each
// when the device is opened; keys still come.
TEST(DeviceSettingsRefused, SayOneLineEachAndKeysStillCome)
{
    TempDir tmp;
    useKeyMap(tmp, withSettings("<repeat><delay>250</delay></repeat><grab>on</grab>"));
    ASSERT_TRUE(useFifoDevice(tmp.file("event0")));
    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    const std::string lines = capture.text();
    const std::string device = tmp.file("event0");
    EXPECT_EQ(countOf(lines, "AT91SAM926xKbdHandler: cannot set the auto-repeat of keyboard device "
                             + device + ": "), 1) << lines;
    EXPECT_EQ(countOf(lines, "AT91SAM926xKbdHandler: cannot take keyboard device " + device
                             + " for the server alone: "), 1) << lines;
    EXPECT_EQ(countOf(lines, "\n"), 2) << lines;

    const int writer = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string press = inputEvent(EV_KEY, KEY_1, 1);
    ASSERT_EQ(write(writer, press.data(), press.size()), ssize_t(press.size()));
    clearServerKeyEvents();
    pumpEvents();
    close(writer);
    EXPECT_EQ(serverKeyEvents().size(), 1u);
}

} // namespace
