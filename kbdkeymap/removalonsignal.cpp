#include "removalonsignal.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

const int endingSignals[] = { SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM };
const int endingSignalCount = int(sizeof endingSignals / sizeof endingSignals[0]);

// The paths, each with its terminating NUL; of the removal the folder last
// (an empty name for none). Changed only while the ending signals are
// blocked, so that the handler never sees them half made.
QByteArray removal;
QByteArray switchingOff;
// Written to standard output before the rest; changed the same way.
QByteArray finalOutput;
bool handling = false;

// Only async-signal-safe calls: write, strlen, open, close, unlink, rmdir,
// signal, raise.
void removeAndEnd(int signalNumber)
{
    for (int done = 0; done < finalOutput.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, finalOutput.constData() + done,
                                  size_t(finalOutput.size() - done));
        if (n <= 0)
            break;
        done += int(n);
    }
    const char *path = switchingOff.constData();
    for (const char *end = path + switchingOff.size(); path < end; path += strlen(path) + 1) {
        // Appended: a regular file standing in keeps what it had.
        const int fd = ::open(path, O_WRONLY | O_NONBLOCK | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            if (::write(fd, "0\n", 2) < 0) {
                // Nothing more can be done for it.
            }
            ::close(fd);
        }
    }
    path = removal.constData();
    const char *const end = path + removal.size();
    while (path < end) {
        const size_t length = strlen(path);
        const bool folder = path + length + 1 >= end;
        if (length > 0 && folder)
            ::rmdir(path);
        else if (length > 0)
            ::unlink(path);
        path += length + 1;
    }
    // Delivered with the default action once this handler returns.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void handleEndingSignals()
{
    for (int i = 0; i < endingSignalCount; ++i) {
        struct sigaction action;
        if (sigaction(endingSignals[i], 0, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        memset(&action, 0, sizeof action);
        action.sa_handler = removeAndEnd;
        sigemptyset(&action.sa_mask);
        // One clean-up at a time: the other ending signals wait for it.
        for (int j = 0; j < endingSignalCount; ++j)
            sigaddset(&action.sa_mask, endingSignals[j]);
        sigaction(endingSignals[i], &action, 0);
    }
}

// The signal mask before holdEndingSignals(), which is never nested.
sigset_t heldBefore;

QByteArray joined(const QList<QByteArray> &paths)
{
    QByteArray all;
    for (int i = 0; i < paths.size(); ++i) {
        all += paths.at(i);
        all += '\0';
    }
    return all;
}

// Replaces one of the lists with the ending signals held back.
void replace(QByteArray &list, const QByteArray &content)
{
    holdEndingSignals();
    list = content;
    if (!handling) {
        handleEndingSignals();
        handling = true;
    }
    releaseEndingSignals();
}

} // namespace

void holdEndingSignals()
{
    sigset_t ending;
    sigemptyset(&ending);
    for (int i = 0; i < endingSignalCount; ++i)
        sigaddset(&ending, endingSignals[i]);
    sigprocmask(SIG_BLOCK, &ending, &heldBefore);
}

void releaseEndingSignals()
{
    sigprocmask(SIG_SETMASK, &heldBefore, 0);
}

void writeOnSignal(const QByteArray &text)
{
    replace(finalOutput, text);
}

void removeOnSignal(const QList<QByteArray> &files, const QByteArray &folder)
{
    QByteArray paths = joined(files);
    if (!paths.isEmpty() || !folder.isEmpty()) {
        paths += folder;
        paths += '\0';
    }
    replace(removal, paths);
}

void switchOffOnSignal(const QList<QByteArray> &brightnessFiles)
{
    replace(switchingOff, joined(brightnessFiles));
}
