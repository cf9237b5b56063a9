// The keypad device going away under a running server: a driver unbound, a
// USB keypad unplugged, the far end of a pty closed. The device then reads
// as ready for ever; the handler must let go of it instead of keeping the
// server's event loop busy, and must not leave a LED lit or the buzzer
// sounding for a key whose release will never come.

#include "at91sam926xkbdhandler.h"
#include "inputevent.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "serverloop.h"
#include "stderrcapture.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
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

void PrintTo(const HangUpCase &c, std::ostream *os)
{
    *os << c.name;
}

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

int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A pty's node goes when its master closes; a descriptor still open on it
// then names it "(deleted)".
bool holdsOpen(const std::string &path)
{
    const std::vector<OpenFile> files = openFiles();
    return std::any_of(files.begin(), files.end(), [&](const OpenFile &f) {
        return f.path == path || f.path == path + " (deleted)";
    });
}

TEST_P(DeviceGoesAway, ServerStaysIdleAndNothingStaysLit)
{
    const HangUpCase &c = GetParam();
    IgnoreHangUpSignal ignoreHangUp;
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string map = "<keyboard><buzzer><path>" + tmp.file("buzzer") +
                            "</path></buzzer><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                            "<buzzer>on</buzzer><led>" + tmp.file("led1") + "</led></key></keyboard>";
    setenv("AT91SAM926x_KBD_CONF_FILE", tmp.write("keymap.xml", map).c_str(), 1);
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
    setenv("AT91SAM926x_KBD_DEV", far->devicePath().c_str(), 1);

    AT91SAM926xKbdHandler handler;
    ASSERT_TRUE(holdsOpen(far->devicePath()));
    StderrCapture capture(tmp.file("stderr"));

    // The key is held when the device goes away.
    clearServerKeyEvents();
    far->send(inputEvent(EV_KEY, KEY_1, 1));
    pumpEvents();
    ASSERT_EQ(serverKeyEvents().size(), 1u);
    far->goAway();

    const LoopRun run = runServerLoop(1000ms);
    const std::string warnings = capture.text();

    EXPECT_LT(run.cpuSeconds, 0.2) << "the event loop must not spin";
    EXPECT_GE(run.timerTicks, 10) << "the event loop must go on serving";
    EXPECT_EQ(countOf(warnings, "AT91SAM926xKbdHandler"), c.hangsUp ? 1 : 0) << warnings;
    EXPECT_EQ(holdsOpen(far->devicePath()), !c.hangsUp);
    EXPECT_EQ(tmp.read("led1"), c.hangsUp ? "255\n0\n" : "255\n");
    EXPECT_EQ(tmp.read("buzzer"), c.hangsUp ? "255\n0\n" : "255\n");

    if (!c.hangsUp) {
        // The next writer's events still come through.
        far->send(inputEvent(EV_KEY, KEY_1, 0));
        pumpEvents();
        EXPECT_EQ(serverKeyEvents().size(), 2u);
        EXPECT_EQ(tmp.read("led1"), "255\n0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeviceGoesAway, ::testing::ValuesIn(hangUpCases),
                         [](const ::testing::TestParamInfo<HangUpCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
