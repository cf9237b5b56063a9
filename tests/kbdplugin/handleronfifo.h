#ifndef TESTS_KBDPLUGIN_HANDLERONFIFO_H
#define TESTS_KBDPLUGIN_HANDLERONFIFO_H

// A keyboard handler on a FIFO in a test's folder, and the FIFO's writer:
// what a test sends reaches the handler as the server's event loop runs. A
// fixture makes its key map and the files it names in `tmp` (prepare())
// before the handler is made.

#include "at91sam926xkbdhandler.h"
#include "keypadsetup.h"
#include "qwsserverenv.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

class HandlerOnFifo : public ::testing::Test
{
protected:
    virtual void prepare() = 0;

    void SetUp() override
    {
        ASSERT_FALSE(tmp.path().empty());
        prepare();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(useFifoDevice(tmp.file("event0")));
        handler.reset(new AT91SAM926xKbdHandler);
        writer = open(tmp.file("event0").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0);
        clearServerKeyEvents();
    }

    void TearDown() override
    {
        handler.reset();
        if (writer >= 0)
            close(writer);
    }

    void send(const std::string &bytes)
    {
        ASSERT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        pumpEvents();
    }

    TempDir tmp;
    std::unique_ptr<AT91SAM926xKbdHandler> handler;
    int writer = -1;
};

#endif
