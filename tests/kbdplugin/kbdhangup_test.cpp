// The keypad device going away under a running server: a driver unbound, a
// USB keypad unplugged, the far end of a pty closed. The device then reads
// as ready for ever; the handler must let go of it instead of keeping the
// server's event loop busy, must release for the application every key and
// modifier still held, and must not leave a LED lit or the buzzer sounding
// for a key whose release will never come. When the device path names a
// device again (a replug, a udev link made anew) the handler takes it up.

#include "at91sam926xkbdhandler.h"
#include "casename.h"
#include "eventdevice.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "outputcapture.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "serverloop.h"
#include "tempdir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A case of a table that varies one way of doing things, by its name.
template <class How>
struct NamedCase
{
    const char *name;
    How how;
};

template <class How>
void PrintTo(const NamedCase<How> &c, std::ostream *os)
{
    *os << c.name;
}

template <class Case>
std::string nameOf(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

enum class Device {
    PtyMasterClosed,  // read fails with EIO from then on
    FileAtItsEnd,     // read returns 0 from then on
    FifoWriterClosed, // held read-write by the handler: no end, just quiet
};

struct HangUpCase
{
    const char *name;
    Device device;
    bool hangsUp;
};

PRINT_CASE_BY_NAME(HangUpCase)

const HangUpCase hangUpCases[] = {
    {"pty_master_closed", Device::PtyMasterClosed, true},
    {"regular_file_at_its_end", Device::FileAtItsEnd, true},
    {"fifo_writer_closed", Device::FifoWriterClosed, false},
};

// The device's far end: whatever writes the records and then goes away.
class FarEnd
{
public:
    virtual ~FarEnd() {}
    // AT91SAM926x_KBD_DEV for the handler.
    virtual std::string devicePath() const = 0;
    // The bytes are readable on the device when this returns.
    virtual void send(const std::string &bytes) = 0;
    virtual void goAway() = 0;
};

class PtyEnd : public FarEnd
{
public:
    PtyEnd()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        slavePath = ptsname(master);
        // Our own view of the slave side: raw, so that records pass
        // unchanged, and a way to see what waits in its input queue.
        slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios t;
        if (slave >= 0 && tcgetattr(slave, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(slave, TCSANOW, &t);
        }
    }
    ~PtyEnd() override { goAway(); }

    bool ready() const { return slave >= 0; }
    std::string devicePath() const override { return slavePath; }
    // Our own descriptor on the slave side.
    int slaveView() const { return slave; }

    void send(const std::string &bytes) override
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        int waiting = 0;
        for (int i = 0; i < 1000 && waiting < int(bytes.size()); ++i) {
            usleep(1000);
            ASSERT_EQ(ioctl(slave, FIONREAD, &waiting), 0);
        }
        ASSERT_EQ(waiting, int(bytes.size()));
    }

    void goAway() override
    {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
        slave = master = -1;
    }

private:
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

// A regular file always reads as ready; its end is the end of the device.
class FileEnd : public FarEnd
{
public:
    explicit FileEnd(const std::string &path) : path(path) { std::ofstream(path, std::ios::binary); }
    std::string devicePath() const override { return path; }
    void send(const std::string &bytes) override { std::ofstream(path, std::ios::app | std::ios::binary) << bytes; }
    void goAway() override {}

private:
    std::string path;
};

class FifoEnd : public FarEnd
{
public:
    explicit FifoEnd(const std::string &path) : path(path) { mkfifo(path.c_str(), 0600); }
    ~FifoEnd() override { goAway(); }
    std::string devicePath() const override { return path; }

    void send(const std::string &bytes) override
    {
        if (writer < 0)
            writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    void goAway() override
    {
        if (writer >= 0)
            close(writer);
        writer = -1;
    }

private:
    std::string path;
    int writer = -1;
};

// SIGHUP of a pty reaches only its session's leader, if the test program
// is one; it must not end the test.
class IgnoreHangUpSignal
{
public:
    IgnoreHangUpSignal() { old = signal(SIGHUP, SIG_IGN); }
    ~IgnoreHangUpSignal() { signal(SIGHUP, old); }

private:
    sighandler_t old;
};

class DeviceGoesAway : public ::testing::TestWithParam<HangUpCase>
{
};

// How many descriptors of this process are open on `path`. A pty's node
// goes when its master closes; a descriptor still open on it then names it
// "(deleted)".
int timesOpen(const std::string &path)
{
    const std::vector<OpenFile> files = openFiles();
    return int(std::count_if(files.begin(), files.end(), [&](const OpenFile &f) {
        return f.path == path || f.path == path + " (deleted)";
    }));
}

bool holdsOpen(const std::string &path)
{
    return timesOpen(path) > 0;
}

TEST_P(DeviceGoesAway, ServerStaysIdleAndNothingStaysLit)
{
    const HangUpCase &c = GetParam();
    IgnoreHangUpSignal ignoreHangUp;
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string map = "<keyboard><buzzer><path>" + tmp.file("buzzer") +
                            "</path></buzzer><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                            "<unicode>0x0031</unicode><buzzer>on</buzzer><led>" + tmp.file("led1") +
                            "</led></key><modifier><scancode>KEY_LEFTSHIFT</scancode>"
                            "<modkey>shift</modkey></modifier></keyboard>";
    useKeyMap(tmp, map);
    tmp.write("buzzer", "");
    tmp.write("led1", "");

    std::unique_ptr<FarEnd> far;
    if (c.device == Device::PtyMasterClosed) {
        std::unique_ptr<PtyEnd> pty(new PtyEnd);
        if (!pty->ready())
            GTEST_SKIP() << "no pseudo-terminal available";
        far = std::move(pty);
    } else if (c.device == Device::FileAtItsEnd) {
        far.reset(new FileEnd(tmp.file("event0")));
    } else {
        far.reset(new FifoEnd(tmp.file("event0")));
    }
    // A pty is read through a link, as udev makes one for a keypad and
    // removes it when the keypad goes: its number may be reused at once by
    // another pty, which the handler would rightly take up.
    std::string link;
    if (c.device == Device::PtyMasterClosed) {
        link = tmp.file("keypad");
        ASSERT_EQ(symlink(far->devicePath().c_str(), link.c_str()), 0);
    }
    useDevice(link.empty() ? far->devicePath() : link);

    AT91SAM926xKbdHandler handler;
    ASSERT_TRUE(holdsOpen(far->devicePath()));
    OutputCapture capture(STDERR_FILENO);

    // Shift and a key are held when the device goes away.
    clearServerKeyEvents();
    far->send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1) + inputEvent(EV_KEY, KEY_1, 1));
    pumpEvents();
    far->goAway();
    if (!link.empty())
        unlink(link.c_str());

    const LoopRun run = runServerLoop(1000ms);
    const std::string warnings = capture.text();

    EXPECT_LT(run.cpuSeconds, 0.2) << "the event loop must not spin";
    EXPECT_GE(run.timerTicks, 10) << "the event loop must go on serving";
    EXPECT_EQ(countOf(warnings, "AT91SAM926xKbdHandler"), c.hangsUp ? 1 : 0) << warnings;
    EXPECT_EQ(holdsOpen(far->devicePath()), !c.hangsUp);
    EXPECT_EQ(tmp.read("led1"), c.hangsUp ? "255\n0\n" : "255\n");
    EXPECT_EQ(tmp.read("buzzer"), c.hangsUp ? "0\n255\n0\n" : "0\n255\n");

    // Released in the order they went down; nothing stays held.
    const int shift = Qt::ShiftModifier;
    std::vector<ServerKeyEvent> expected = {{0xFFFF, Qt::Key_Shift, shift, true, false},
                                            {0x31, Qt::Key_1, shift, true, false}};
    if (c.hangsUp) {
        expected.push_back({0xFFFF, Qt::Key_Shift, 0, false, false});
        expected.push_back({0x31, Qt::Key_1, 0, false, false});
    }
    EXPECT_EQ(serverKeyEvents(), expected);
    EXPECT_EQ(int(handler.currentModifiers()), c.hangsUp ? 0 : shift);

    if (!c.hangsUp) {
        // The next writer's events still come through.
        far->send(inputEvent(EV_KEY, KEY_1, 0));
        pumpEvents();
        EXPECT_EQ(serverKeyEvents().size(), 3u);
        EXPECT_EQ(tmp.read("led1"), "255\n0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceGoesAway, ::testing::ValuesIn(hangUpCases),
                         nameOf<HangUpCase>);

// The handler takes the device up again within this time of its path
// naming a device.
const auto reopenLimit = 2000ms;

// Points the link at `target` in one step, as udev replaces a link.
void pointLink(const std::string &link, const std::string &target)
{
    const std::string fresh = link + ".new";
    unlink(fresh.c_str());
    ASSERT_EQ(symlink(target.c_str(), fresh.c_str()), 0);
    ASSERT_EQ(rename(fresh.c_str(), link.c_str()), 0);
}

const char replugMap[] = "<keyboard><buzzer><path>@/buzzer</path></buzzer>"
                         "<key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                         "<unicode>0x0031</unicode><buzzer>on</buzzer><led>@/led1</led></key>"
                         "<modifier><scancode>KEY_LEFTSHIFT</scancode><modkey>shift</modkey>"
                         "</modifier></keyboard>";

std::string useReplugMap(const TempDir &tmp)
{
    tmp.write("led1", "");
    tmp.write("buzzer", "");
    return useKeyMap(tmp, inFolder(replugMap, tmp.path()));
}

// A FIFO's reader: what the handler writes into the FIFO, read as it comes.
class FifoReader
{
public:
    explicit FifoReader(const std::string &path)
    {
        if (mkfifo(path.c_str(), 0600) == 0)
            fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~FifoReader()
    {
        if (fd >= 0)
            close(fd);
    }
    bool ready() const { return fd >= 0; }

    // What was written since the last look.
    std::string take()
    {
        std::string got;
        char buffer[256];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            got.append(buffer, size_t(n));
        return got;
    }

private:
    int fd = -1;
};

// A test's folder with the replug key map and its LED and buzzer files.
class ReplugFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tmp.path().empty());
        useReplugMap(tmp);
    }

    TempDir tmp;
};

// A keypad behind a udev-style link: the link to a fresh pty.
class DeviceComesBack : public ReplugFolder
{
protected:
    void SetUp() override
    {
        ReplugFolder::SetUp();
        useDevice(link);
        pty.reset(new PtyEnd);
        if (!pty->ready())
            GTEST_SKIP() << "no pseudo-terminal available";
        pointLink(link, pty->devicePath());
    }

    // Plugged in again: a new pty behind the link.
    void plugInAgain()
    {
        pty.reset(new PtyEnd);
        ASSERT_TRUE(pty->ready());
        pointLink(link, pty->devicePath());
    }

    IgnoreHangUpSignal ignoreHangUp;
    const std::string link = tmp.file("by-path-keypad");
    std::unique_ptr<PtyEnd> pty;
};

// A keypad behind a udev-style link (the link to a pty), unplugged with
// Shift and a key held and plugged in again, twenty times: each time the
// application gets the releases, the handler takes up the new device within
// the limit and keys flow again with the right modifiers; one line on
// standard error each way, no descriptor left behind, no CPU used while the
// keypad is away.
TEST_F(DeviceComesBack, SymlinkToAPtyReplugged)
{
    // Read as it comes: what each replug writes, however the handler's
    // descriptor stands in the file.
    unlink(tmp.file("led1").c_str());
    FifoReader led(tmp.file("led1"));
    ASSERT_TRUE(led.ready());

    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    ASSERT_TRUE(holdsOpen(pty->devicePath()));
    size_t descriptors = 0; // after the first replug: the LED file is open from then on

    const int shift = Qt::ShiftModifier;
    const int cycles = 20;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        clearServerKeyEvents();
        // The first bytes of a record are left when the keypad goes: the
        // next keypad's records start afresh.
        pty->send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1) + inputEvent(EV_KEY, KEY_1, 1)
                  + inputEvent(EV_KEY, KEY_1, 0).substr(0, 7));
        pumpEvents();
        pty->goAway();
        // Every other time the new keypad's link is in place before the
        // handler has seen the old one go; else the old link goes with the
        // keypad, as udev removes it (another pty may take the old number).
        const bool linkFirst = cycle % 2 == 1;
        if (!linkFirst)
            unlink(link.c_str());
        if (linkFirst)
            plugInAgain();
        ASSERT_TRUE(serveUntil([] { return serverKeyEvents().size() >= 4; }, reopenLimit));
        const std::vector<ServerKeyEvent> released = {
            {0xFFFF, Qt::Key_Shift, shift, true, false}, {0x31, Qt::Key_1, shift, true, false},
            {0xFFFF, Qt::Key_Shift, 0, false, false}, {0x31, Qt::Key_1, 0, false, false}};
        EXPECT_EQ(serverKeyEvents(), released);

        if (cycle == 0) {
            const LoopRun away = runServerLoop(500ms);
            EXPECT_LT(away.cpuSeconds, 0.1) << "waiting for the keypad must not spin";
            EXPECT_GE(away.timerTicks, 5);
        }

        if (!linkFirst)
            plugInAgain();
        const std::string node = pty->devicePath();
        ASSERT_TRUE(serveUntil([&] { return holdsOpen(node); }, reopenLimit))
            << "the handler did not take up the device again";

        clearServerKeyEvents();
        pty->send(inputEvent(EV_KEY, KEY_1, 1) + inputEvent(EV_KEY, KEY_1, 0));
        pumpEvents();
        const std::vector<ServerKeyEvent> flowing = {{0x31, Qt::Key_1, 0, true, false},
                                                     {0x31, Qt::Key_1, 0, false, false}};
        EXPECT_EQ(serverKeyEvents(), flowing);
        EXPECT_EQ(led.take(), "255\n0\n255\n0\n") << "held, hung up; pressed, released";
        if (HasFailure())
            break;
        pumpEvents();
        if (cycle == 0)
            descriptors = openFiles().size();
    }
    pumpEvents();
    EXPECT_EQ(openFiles().size(), descriptors) << "descriptors left behind by the replugs";

    const std::string warnings = capture.text();
    EXPECT_EQ(countOf(warnings, "keyboard device closed"), cycles) << warnings;
    EXPECT_EQ(countOf(warnings, "keyboard device " + link + " opened"), cycles) << warnings;
    EXPECT_EQ(countOf(warnings, "AT91SAM926xKbdHandler"), 2 * cycles) << warnings;
}

// A USB keypad with key LEDs, replugged: its LED class devices come back as
// new files at the same paths, and the keys light them. The buzzer alike.
TEST_F(DeviceComesBack, LedsThatComeBackAsNewFilesLightAgain)
{
    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    pty->send(inputEvent(EV_KEY, KEY_1, 1));
    pumpEvents();
    pty->goAway();
    unlink(link.c_str());
    ASSERT_TRUE(serveUntil([&] { return tmp.read("led1") == "255\n0\n"; }, reopenLimit));
    for (const char *file : {"led1", "buzzer"}) {
        ASSERT_EQ(unlink(tmp.file(file).c_str()), 0);
        tmp.write(file, "");
    }

    plugInAgain();
    const std::string node = pty->devicePath();
    ASSERT_TRUE(serveUntil([&] { return timesOpen(node) > 1; }, reopenLimit));
    pty->send(inputEvent(EV_KEY, KEY_1, 1) + inputEvent(EV_KEY, KEY_1, 0));
    pumpEvents();
    EXPECT_EQ(tmp.read("led1"), "255\n0\n");
    EXPECT_EQ(tmp.read("buzzer"), "255\n0\n");
}

// The key map's device settings are asked for each time the keypad is
// opened: again once it is back, as a new device has the kernel's own.
TEST_F(DeviceComesBack, DeviceSettingsAreAskedForAgainWhenItIsBack)
{
    useKeyMap(tmp, "<keyboard><repeat><delay>250</delay><period>40</period></repeat>"
                   "<grab>on</grab><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey></key>"
                   "</keyboard>");
    eventdevice::repeat = std::array<unsigned, 2>{500, 33};
    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    using Request = eventdevice::Request;
    const std::vector<Request> atOpen = {{Request::setRepeat, 250, 40}, {Request::grab, 1, 0}};
    EXPECT_EQ(eventdevice::requests, atOpen);

    eventdevice::requests.clear();
    // A keypad that served (a pty's number may come again at once).
    pty->send(inputEvent(EV_KEY, KEY_1, 1));
    pumpEvents();
    const std::string gone = pty->devicePath();
    pty->goAway();
    unlink(link.c_str());
    ASSERT_TRUE(serveUntil([&] { return !holdsOpen(gone); }, reopenLimit));
    EXPECT_TRUE(eventdevice::requests.empty()) << "closing lets go of the grab";
    plugInAgain();
    const std::string node = pty->devicePath();
    ASSERT_TRUE(serveUntil([&] { return timesOpen(node) > 1; }, reopenLimit));
    EXPECT_EQ(eventdevice::requests, atOpen);
    eventdevice::reset();
}

// An LED class device that goes and comes back while the keypad stays:
// the descriptor of its old file fails, and the next write opens the path
// anew (the LED reached through a link, as a file of the device that comes
// back is a new one).
enum class LedLeaves {
    DeviceHangsUp,           // a tty's far end closed: writes fail with EIO
    FullFifoReplacedByAFile, // writes fail with EAGAIN, and the path names another file
};

using LedLeavesCase = NamedCase<LedLeaves>;

const LedLeavesCase ledLeavesCases[] = {
    {"device_hangs_up", LedLeaves::DeviceHangsUp},
    {"full_fifo_replaced_by_a_file", LedLeaves::FullFifoReplacedByAFile},
};

class LedComesBack : public ReplugFolder, public ::testing::WithParamInterface<LedLeavesCase>
{
};

TEST_P(LedComesBack, NextWriteOpensThePathAnew)
{
    const LedLeavesCase &c = GetParam();
    IgnoreHangUpSignal ignoreHangUp;
    ASSERT_TRUE(useFifoDevice(tmp.file("event0")));
    const std::string led = tmp.file("led1");
    unlink(led.c_str());

    std::unique_ptr<PtyEnd> ledDevice;
    int fifoReader = -1;
    if (c.how == LedLeaves::DeviceHangsUp) {
        ledDevice.reset(new PtyEnd);
        if (!ledDevice->ready())
            GTEST_SKIP() << "no pseudo-terminal available";
        pointLink(led, ledDevice->devicePath());
    } else {
        ASSERT_EQ(mkfifo(led.c_str(), 0600), 0);
        fifoReader = open(led.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int filler = open(led.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string block(4096, 'x');
        while (write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    }

    AT91SAM926xKbdHandler handler;
    const int writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto key = [&](int value) {
        const std::string e = inputEvent(EV_KEY, KEY_1, value);
        ASSERT_EQ(write(writer, e.data(), e.size()), ssize_t(e.size()));
        pumpEvents();
    };
    key(1);
    key(0);

    // The LED goes, and is back as a new file.
    if (ledDevice)
        ledDevice->goAway();
    else
        unlink(led.c_str());
    pointLink(led, tmp.write("led1-back", ""));
    key(1);
    key(0);
    EXPECT_EQ(tmp.read("led1-back"), "255\n0\n");
    close(writer);
    if (fifoReader >= 0)
        close(fifoReader);
}

INSTANTIATE_TEST_SUITE_P(Cases, LedComesBack, ::testing::ValuesIn(ledLeavesCases),
                         nameOf<LedLeavesCase>);

// A panel without udev or mdev keeps the keypad's node while its driver is
// unbound: reading fails, the node stays and cannot be opened, and it
// serves again when the driver is bound, with nothing changed at the path
// that a watch could see. Here the path is /proc/self/fd/N, whose file is
// whatever this process holds as descriptor N: a pty's slave side that
// hangs up with its master, and then the slave side of another one.
class StaticDevice : public ReplugFolder
{
};

TEST_F(StaticDevice, NodeThatStaysWhileItsDriverIsUnboundServesAgain)
{
    IgnoreHangUpSignal ignoreHangUp;
    std::unique_ptr<PtyEnd> pty(new PtyEnd);
    if (!pty->ready())
        GTEST_SKIP() << "no pseudo-terminal available";
    const int node = fcntl(pty->slaveView(), F_DUPFD_CLOEXEC, 100);
    ASSERT_GE(node, 0);
    const std::string path = "/proc/self/fd/" + std::to_string(node);
    useDevice(path);

    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    clearServerKeyEvents();
    pty->send(inputEvent(EV_KEY, KEY_LEFTSHIFT, 1));
    pumpEvents();
    pty->goAway(); // the driver unbound: the node stays, and fails to open
    const LoopRun away = runServerLoop(1200ms); // more than one retry
    EXPECT_LT(away.cpuSeconds, 0.1) << "waiting for the driver must not spin";
    EXPECT_EQ(serverKeyEvents().size(), 2u) << "shift pressed and released";

    pty.reset(new PtyEnd); // the driver bound again
    ASSERT_TRUE(pty->ready());
    const std::string slave = pty->devicePath();
    ASSERT_EQ(dup3(pty->slaveView(), node, O_CLOEXEC), node);
    ASSERT_TRUE(serveUntil([&] { return timesOpen(slave) > 2; }, reopenLimit))
        << "the handler did not take up the device again";
    clearServerKeyEvents();
    pty->send(inputEvent(EV_KEY, KEY_1, 1));
    pumpEvents();
    EXPECT_EQ(serverKeyEvents(), (std::vector<ServerKeyEvent>{{0x31, Qt::Key_1, 0, true, false}}));
    close(node);

    const std::string warnings = capture.text();
    EXPECT_EQ(countOf(warnings, "keyboard device closed"), 1) << warnings;
    EXPECT_EQ(countOf(warnings, "keyboard device " + path + " opened"), 1) << warnings;
    EXPECT_EQ(countOf(warnings, "AT91SAM926xKbdHandler"), 2) << "no line per try: " << warnings;
}

enum class Appears {
    InItsFolder,        // inotify on the folder sees the node made
    WithItsFolder,      // no folder to watch at first: the retry timer
    AsALinkToANewNode,  // the link is made, then the node it leads to
    AtTheEndOfLongLinks, // twelve links, more than the watch follows
    AsANodeThatOpens,   // there all along, but it would not open (ENXIO)
};

using AppearCase = NamedCase<Appears>;

const AppearCase appearCases[] = {
    {"node_made_in_its_folder", Appears::InItsFolder},
    {"folder_and_node_made_later", Appears::WithItsFolder},
    {"link_made_before_its_node", Appears::AsALinkToANewNode},
    {"node_made_at_the_end_of_a_long_link_chain", Appears::AtTheEndOfLongLinks},
    {"node_there_that_opens_later", Appears::AsANodeThatOpens},
};

class DeviceMissingAtStart : public ReplugFolder, public ::testing::WithParamInterface<AppearCase>
{
};

// A keypad that is not there when the server starts: said once, then taken
// up when it appears, with the key map loaded at start.
TEST_P(DeviceMissingAtStart, IsTakenUpWhenItAppears)
{
    const AppearCase &c = GetParam();
    const std::string folder = c.how == Appears::WithItsFolder ? tmp.file("input") : tmp.path();
    std::string path = folder + "/event0";
    std::string node = c.how == Appears::AsALinkToANewNode ? tmp.file("real-event0") : path;
    // Descriptor N of this process, a socket first (its path does not
    // open), the node later.
    int held = -1;
    if (c.how == Appears::AsANodeThatOpens) {
        int sockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        close(sockets[1]);
        held = sockets[0];
        path = "/proc/self/fd/" + std::to_string(held);
        node = tmp.file("real-event0");
    }
    if (c.how == Appears::AtTheEndOfLongLinks) {
        ASSERT_EQ(mkdir(tmp.file("dev").c_str(), 0700), 0);
        node = tmp.file("dev/event0");
        std::string to = node;
        for (int i = 12; i > 0; --i) {
            const std::string link = tmp.file("link" + std::to_string(i));
            ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
            to = link;
        }
        path = to;
    }
    useDevice(path);

    OutputCapture capture(STDERR_FILENO);
    AT91SAM926xKbdHandler handler;
    ASSERT_EQ(handler.keyEntries().size(), 1);
    const LoopRun waiting = runServerLoop(300ms);
    EXPECT_LT(waiting.cpuSeconds, 0.1) << "waiting for the keypad must not spin";

    if (c.how == Appears::WithItsFolder) {
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    }
    if (c.how == Appears::AsALinkToANewNode) {
        ASSERT_EQ(symlink(node.c_str(), path.c_str()), 0);
        runServerLoop(100ms); // the dangling link is not the device yet
        EXPECT_FALSE(holdsOpen(node));
    }
    ASSERT_EQ(mkfifo(node.c_str(), 0600), 0);
    int ours = 0; // descriptors of our own on the node
    if (held >= 0) {
        const int fifo = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_EQ(dup3(fifo, held, O_CLOEXEC), held);
        close(fifo);
        ours = 1;
    }
    ASSERT_TRUE(serveUntil([&] { return timesOpen(node) > ours; }, reopenLimit))
        << "the handler did not take up the device";

    const int writer = open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    clearServerKeyEvents();
    const std::string shifted = inputEvent(EV_KEY, KEY_LEFTSHIFT, 1) + inputEvent(EV_KEY, KEY_1, 1);
    ASSERT_EQ(write(writer, shifted.data(), shifted.size()), ssize_t(shifted.size()));
    pumpEvents();
    close(writer);
    const int shift = Qt::ShiftModifier;
    const std::vector<ServerKeyEvent> expected = {{0xFFFF, Qt::Key_Shift, shift, true, false},
                                                  {0x31, Qt::Key_1, shift, true, false}};
    EXPECT_EQ(serverKeyEvents(), expected);
    if (held >= 0)
        close(held);

    const std::string warnings = capture.text();
    EXPECT_EQ(countOf(warnings, "cannot open keyboard device " + path), 1) << warnings;
    EXPECT_EQ(countOf(warnings, "keyboard device " + path + " opened"), 1) << warnings;
    EXPECT_EQ(countOf(warnings, "AT91SAM926xKbdHandler"), 2) << warnings;
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceMissingAtStart, ::testing::ValuesIn(appearCases),
                         nameOf<AppearCase>);

} // namespace
