// The handler where it meets the system and the system says no: brightness
// files that cannot be written or opened or would block, a key map that is not there, no
// device, no descriptors left. Each ends in a bounded state: the server
// goes on, keys still arrive where they can, nothing spins and no
// descriptor is left behind.

#include "at91sam926xkbdhandler.h"
#include "casename.h"
#include "inputevent.h"
#include "keypadsetup.h"
#include "procfds.h"
#include "qwsserverenv.h"
#include "serverloop.h"
#include "tempdir.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;

// LED and buzzer paths that are FIFOs: a writer waiting on one would stop
// the whole server.
enum class Fifo {
    None,
    WithoutReader,   // an open for writing would wait for a reader
    Full,            // a reader that never reads: a write would wait
    ReaderGoesAway,  // after the first key: a write is a broken pipe, which the server survives
};

struct FaultCase
{
    const char *name;
    // "@" stands for the test's folder.
    const char *ledPath;
    const char *buzzerPath;
    const char *keyMapPath;
    bool deviceMissing;
    bool noDescriptorsLeft; // while the keys are pressed
    bool keysDelivered;
    Fifo fifo = Fifo::None; // the LED and buzzer paths, "@/ledfifo" and "@/buzzerfifo"
};

PRINT_CASE_BY_NAME(FaultCase)

const FaultCase faultCases[] = {
    {"led_and_buzzer_writes_fail", "/dev/full", "/dev/full", "@/keymap.xml", false, false, true},
    {"led_and_buzzer_files_missing", "@/gone/led", "@/gone/buzzer", "@/keymap.xml", false, false, true},
    {"key_map_missing", "@/led", "@/buzzer", "@/gone.xml", false, false, false},
    {"key_map_unreadable", "@/led", "@/buzzer", "@", false, false, false},
    {"device_missing", "@/led", "@/buzzer", "@/keymap.xml", true, false, false},
    {"no_descriptors_left_for_the_led", "@/led", "@/buzzer", "@/keymap.xml", false, true, true},
    {"led_and_buzzer_fifos_without_reader", "@/ledfifo", "@/buzzerfifo", "@/keymap.xml", false,
     false, true, Fifo::WithoutReader},
    {"led_and_buzzer_fifos_full", "@/ledfifo", "@/buzzerfifo", "@/keymap.xml", false, false, true,
     Fifo::Full},
    {"led_and_buzzer_fifos_whose_reader_goes_away", "@/ledfifo", "@/buzzerfifo", "@/keymap.xml", false,
     false, true, Fifo::ReaderGoesAway},
};

// A FIFO at `path`, with a reader that never reads (the descriptor
// returned) unless the FIFO has none; for Fifo::Full, filled up.
int makeFifo(const std::string &path, Fifo kind)
{
    if (mkfifo(path.c_str(), 0600) != 0 || kind == Fifo::WithoutReader)
        return -1;
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (kind != Fifo::Full)
        return reader;
    const int filler = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    return reader;
}

// The FIFO's reader closes; its descriptor number stays taken (by
// /dev/null), so that the count of open files does not change.
void readerGoesAway(int reader)
{
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, reader);
    close(null);
}

class HandlerFault : public ::testing::TestWithParam<FaultCase>
{
};

// The lowest free descriptor number: with RLIMIT_NOFILE at it, every open
// fails with EMFILE.
rlim_t lowestFreeDescriptor()
{
    const int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    close(fd);
    return rlim_t(fd);
}

TEST_P(HandlerFault, EndsBoundedWithoutSpinOrLeak)
{
    const FaultCase &c = GetParam();
    TempDir tmp;
    ASSERT_FALSE(tmp.path().empty());
    const std::string led = inFolder(c.ledPath, tmp.path());
    const std::string buzzer = inFolder(c.buzzerPath, tmp.path());
    tmp.write("keymap.xml", "<keyboard><buzzer><path>" + buzzer +
                                "</path></buzzer><key><scancode>KEY_1</scancode><qtkey>key_1</qtkey>"
                                "<buzzer>on</buzzer><led>" + led + "</led></key>"
                                "<key><scancode>KEY_2</scancode><qtkey>key_2</qtkey></key></keyboard>");
    tmp.write("led", "");
    tmp.write("buzzer", "");
    useKeyMapFile(inFolder(c.keyMapPath, tmp.path()));
    const std::string device = tmp.file("event0");
    if (c.deviceMissing)
        useDevice(device);
    else
        ASSERT_TRUE(useFifoDevice(device));

    int readers[2] = {-1, -1};
    if (c.fifo != Fifo::None) {
        readers[0] = makeFifo(led, c.fifo);
        readers[1] = makeFifo(buzzer, c.fifo);
        ASSERT_EQ(readers[0] >= 0, c.fifo != Fifo::WithoutReader);
    }

    pumpEvents(); // the event loop's own descriptors are set up at its first run
    const size_t filesBefore = openFiles().size();
    {
        AT91SAM926xKbdHandler handler;
        const int writer = c.deviceMissing ? -1 : open(device.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_EQ(writer < 0, c.deviceMissing);
        clearServerKeyEvents();

        rlimit files;
        getrlimit(RLIMIT_NOFILE, &files);
        const rlimit allFiles = files;
        if (c.noDescriptorsLeft) {
            // A key without LED first: the buzzer file opens, and every code
            // path of a key event has run once while descriptors were free
            // (the undefined-behaviour sanitizer's first check of a dynamic
            // type needs a pipe).
            const std::string warmUp = inputEvent(EV_KEY, KEY_2, 1) + inputEvent(EV_KEY, KEY_2, 0);
            ASSERT_EQ(write(writer, warmUp.data(), warmUp.size()), 32);
            pumpEvents();
            clearServerKeyEvents();
            files.rlim_cur = lowestFreeDescriptor();
            ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &files), 0);
        }
        const int rounds = 20;
        size_t filesAfterFirstRound = 0;
        for (int i = 0; i < rounds && writer >= 0; ++i) {
            const std::string pressAndRelease = inputEvent(EV_KEY, KEY_1, 1) + inputEvent(EV_KEY, KEY_1, 0);
            ASSERT_EQ(write(writer, pressAndRelease.data(), pressAndRelease.size()), 32);
            pumpEvents();
            if (i == 0 && c.fifo == Fifo::ReaderGoesAway)
                for (int reader : readers)
                    readerGoesAway(reader);
            if (i == 0)
                filesAfterFirstRound = openFiles().size();
        }
        if (writer >= 0) {
            EXPECT_EQ(openFiles().size(), filesAfterFirstRound) << "a descriptor per key press";
        }
        EXPECT_EQ(serverKeyEvents().size(), c.keysDelivered ? size_t(2 * rounds) : 0u);
        if (c.keysDelivered && led != tmp.file("led")) {
            EXPECT_EQ(handler.buzzerOn(), -1) << "a failed write is no success";
        }
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &allFiles), 0);

        const LoopRun run = runServerLoop(300ms);
        EXPECT_LT(run.cpuSeconds, 0.1) << "the event loop must not spin";
        EXPECT_GE(run.timerTicks, 3);

        if (c.noDescriptorsLeft) {
            // Once descriptors are free again, the next press lights the LED.
            EXPECT_EQ(tmp.read("led"), "");
            const std::string press = inputEvent(EV_KEY, KEY_1, 1);
            ASSERT_EQ(write(writer, press.data(), press.size()), 16);
            pumpEvents();
            EXPECT_EQ(tmp.read("led"), "255\n");
        } else if (!c.keysDelivered) {
            EXPECT_EQ(tmp.read("led"), "");
        }
        if (writer >= 0)
            close(writer);
    }
    EXPECT_EQ(openFiles().size(), filesBefore) << "descriptors left behind";
    for (int reader : readers)
        if (reader >= 0)
            close(reader);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandlerFault, ::testing::ValuesIn(faultCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
