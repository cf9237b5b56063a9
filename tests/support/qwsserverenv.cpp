/*
 * Keeps a QWS server up around the tests through a global gtest environment registered during
 * static initialization, and has a keyboard filter append the key events it sees to one list that
 * tests read and clear.
 */
#include "qwsserverenv.h"
#include "qwsserver.h"

#include <QCoreApplication>
#include <QWSServer>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<ServerKeyEvent> received;

class RecordingFilter : public QWSServer::KeyboardFilter
{
public:
    bool filter(int unicode, int keycode, int modifiers, bool isPress, bool autoRepeat) override
    {
        received.push_back(ServerKeyEvent{unicode, keycode, modifiers, isPress, autoRepeat});
        // False passes the event on; true would keep it from the server's clients.
        return false;
    }
};

// Installed once and never removed: the server holds it until the end.
RecordingFilter *recordingFilter = nullptr;

class QwsServerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        app = makeQwsServer("kbdplugin-tests");
        ASSERT_NE(qwsServer, nullptr);
        recordingFilter = new RecordingFilter;
        QWSServer::addKeyboardFilter(recordingFilter);
    }

    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QApplication> app;
};

::testing::Environment *const serverEnvironment =
    ::testing::AddGlobalTestEnvironment(new QwsServerEnvironment);

} // namespace

const std::vector<ServerKeyEvent> &serverKeyEvents()
{
    // The reference is live: later events and clearServerKeyEvents() change what the caller sees
    // through it.
    return received;
}

void clearServerKeyEvents()
{
    received.clear();
}

void pumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
