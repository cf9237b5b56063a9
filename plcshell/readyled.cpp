/*
 * Ready indicator: the thread RefreshAppStatus shows the state of the
 * configured PLC application on the "ready" LED once a second, and asks
 * for the background commands to be closed when the application stops.
 */
#include "plcShell.h"
#include "plcShell_p.h"
#include "boardpath.h"
#include "openwithoutwaiting.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

namespace {

/* What the component tells IoMgrGetConfigApplication its name buffer holds. */
const int32_t kConfigAppSize = 255;

/* One ready thread at a time. */
int32_t s_readyActive;

/* The ready thread's one-second pause, cut short when the library goes. */
pthread_once_t s_sleepOnce = PTHREAD_ONCE_INIT;
pthread_mutex_t s_sleepLock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t s_sleepCond;
bool s_sleepMonotonic;
bool s_unloading;

const char kReadyLed[] = "/sys/class/leds/ready/brightness";

void initSleep()
{
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    s_sleepMonotonic = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0;
    pthread_cond_init(&s_sleepCond, &attr);
    pthread_condattr_destroy(&attr);
}

/* Sleeps one second; returns false when the library is being unloaded. */
bool sleepSecond()
{
    struct timespec until;
    clock_gettime(s_sleepMonotonic ? CLOCK_MONOTONIC : CLOCK_REALTIME, &until);
    until.tv_sec += 1;
    pthread_mutex_lock(&s_sleepLock);
    while (!s_unloading && pthread_cond_timedwait(&s_sleepCond, &s_sleepLock, &until) != ETIMEDOUT) {
    }
    bool go = !s_unloading;
    pthread_mutex_unlock(&s_sleepLock);
    return go;
}

/* Looks for the configured application among the runtime's records.
   Services that were not imported are not called. */
void checkApplication(bool *running, bool *blinking)
{
    *running = false;
    *blinking = false;
    PlcIoMgrGetConfigApplicationFn getConfig =
        reinterpret_cast<PlcIoMgrGetConfigApplicationFn>(pfIoMgrGetConfigApplication);
    PlcAppGetFirstAppFn first = reinterpret_cast<PlcAppGetFirstAppFn>(pfAppGetFirstApp);
    PlcAppGetNextAppFn next = reinterpret_cast<PlcAppGetNextAppFn>(pfAppGetNextApp);
    if (!getConfig)
        return;
    /* One byte more than the runtime is told, so the name always ends. */
    char configApp[kConfigAppSize + 1] = "";
    int32_t capacity = kConfigAppSize;
    if (getConfig(configApp, &capacity) != 0)
        return;
    configApp[kConfigAppSize] = 0;
    if (!first)
        return;
    int32_t result;
    for (PlcAppRecord *app = first(&result); app; app = next ? next(app, &result) : 0) {
        if (strcmp(app->name, configApp) != 0)
            continue;
        if (app->state == PLC_APP_RUNNING)
            *running = true;
        if (app->flags & PLC_APP_FLAG_BLINK)
            *blinking = true;
    }
}

/* Opens the LED and shows "0"; null when there is no LED to write. A
   FIFO without a reader there, or a write that would wait, counts as no
   LED: the thread must go on to its checks, which also drive the clean-up
   of background commands. */
FILE *openLed()
{
    char path[512];
    if (!panelBoardPath(kReadyLed, path, sizeof path))
        return 0;
    FILE *led = panelFopenWithoutWaiting(path, "w");
    if (led && (fwrite("0", 1, 1, led) != 1 || fflush(led) != 0)) {
        fclose(led);
        led = 0;
    }
    return led;
}

/* Shows c on the LED. A panel without the LED, or one whose LED fails,
   is left dark from then on. */
void showOnLed(FILE *&led, char c)
{
    if (led && (fwrite(&c, 1, 1, led) != 1 || fflush(led) != 0)) {
        fclose(led);
        led = 0;
    }
}

} // namespace

extern "C" void *RefreshAppStatus(void *)
{
    pthread_once(&s_sleepOnce, initSleep);
    /* Taken before the LED is opened, so that a second start never
       truncates the LED under the running thread. */
    if (!atomicSwap(&s_readyActive, int32_t(0), int32_t(1)))
        return 0;
    FILE *led = openLed();
    int blink = 0;
    bool unloading = false;
    /* The clean-up of background commands follows the application
       whether or not there is an LED to show it on. */
    for (;;) {
        while (!unloading && threadsMayRun()) {
            bool running, blinking;
            checkApplication(&running, &blinking);
            char c;
            if (running) {
                allowCommandCleanUp();
                c = '0';
            } else {
                requestCommandCleanUp();
                if (blinking) {
                    blink ^= 1;
                    c = char('1' + blink);
                } else {
                    c = '1';
                }
            }
            showOnLed(led, c);
            unloading = !sleepSecond();
        }
        atomicStore(&s_readyActive, int32_t(0));
        /* Looks once more, as the worker does after stepping down. */
        if (unloading || !threadsMayRun()
            || !atomicSwap(&s_readyActive, int32_t(0), int32_t(1)))
            break;
    }
    if (led)
        fclose(led);
    return 0;
}


bool readyThreadActive()
{
    return atomicLoad(&s_readyActive) != 0;
}

void wakeReadyThreadForUnload()
{
    pthread_once(&s_sleepOnce, initSleep);
    pthread_mutex_lock(&s_sleepLock);
    s_unloading = true;
    pthread_cond_broadcast(&s_sleepCond);
    pthread_mutex_unlock(&s_sleepLock);
}
