#include "removalonsignal.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

namespace {

const int endingSignals[] = { SIGHUP, SIGINT, SIGTERM };
const int endingSignalCount = int(sizeof endingSignals / sizeof endingSignals[0]);

// The paths, each with its terminating NUL, the folder last (an empty
// name for none). Changed only while the ending signals are blocked, so
// that the handler never sees it half made.
QByteArray removal;
bool handling = false;

// Only async-signal-safe calls: strlen, unlink, rmdir, signal, raise.
void removeAndEnd(int signalNumber)
{
    const char *path = removal.constData();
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
        // One removal at a time: the other ending signals wait for it.
        for (int j = 0; j < endingSignalCount; ++j)
            sigaddset(&action.sa_mask, endingSignals[j]);
        sigaction(endingSignals[i], &action, 0);
    }
}

} // namespace

void removeOnSignal(const QList<QByteArray> &files, const QByteArray &folder)
{
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int i = 0; i < endingSignalCount; ++i)
        sigaddset(&ending, endingSignals[i]);
    sigprocmask(SIG_BLOCK, &ending, &before);

    QByteArray paths;
    for (int i = 0; i < files.size(); ++i) {
        paths += files.at(i);
        paths += '\0';
    }
    if (!paths.isEmpty() || !folder.isEmpty()) {
        paths += folder;
        paths += '\0';
    }
    removal = paths;
    if (!handling) {
        handleEndingSignals();
        handling = true;
    }

    sigprocmask(SIG_SETMASK, &before, 0);
}
