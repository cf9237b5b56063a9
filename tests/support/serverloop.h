#ifndef TEST_SUPPORT_SERVERLOOP_H
#define TEST_SUPPORT_SERVERLOOP_H

// Runs the server's event loop for a while, as the QWS server does between
// key presses, and measures what it cost: a handler that keeps the loop
// busy shows as CPU time close to the time run. Or until something has
// happened.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimerEvent>

#include <chrono>
#include <poll.h>
#include <time.h>

struct LoopRun
{
    double cpuSeconds; // of the whole process
    int timerTicks;    // a 20 ms timer: the loop went on serving its timers
};

class LoopTicker : public QObject
{
public:
    LoopTicker(QEventLoop &loop, std::chrono::milliseconds length)
        : loop(loop), end(std::chrono::steady_clock::now() + length)
    {
        startTimer(20);
    }
    int ticks = 0;

protected:
    void timerEvent(QTimerEvent *) override
    {
        ++ticks;
        if (std::chrono::steady_clock::now() >= end)
            loop.quit();
    }

private:
    QEventLoop &loop;
    std::chrono::steady_clock::time_point end;
};

inline double processCpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

inline LoopRun runServerLoop(std::chrono::milliseconds length)
{
    QEventLoop loop;
    LoopTicker ticker(loop, length);
    const double before = processCpuSeconds();
    loop.exec();
    return LoopRun{processCpuSeconds() - before, ticker.ticks};
}

// Runs the event loop until `done` holds or `limit` has passed; whether it
// held.
template <typename Done>
bool serveUntil(Done done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        QCoreApplication::processEvents();
        poll(nullptr, 0, 5);
    }
    return true;
}

#endif
