#ifndef KBDKEYMAP_EVENTSOURCE_H
#define KBDKEYMAP_EVENTSOURCE_H

// The key events that `learn` reads: from an input-event device (the
// keypad's /dev/input/eventN), or from a stream of the board's 16-byte
// event records, such as a pipe fed by `cat /dev/input/event0` on the panel
// over ssh. Anything else (a serial port, a mouse's packets, /dev/zero, a
// regular file) is refused before a byte is read, so that `learn` never
// reads what is no key event.

#include "inputrecord.h"

class EventSource
{
public:
    EventSource();
    ~EventSource();

    // Opens `path` ("-": standard input). False, with the reason on
    // standard error, when it cannot be opened or is neither an input-event
    // device nor a stream.
    bool open(const char *path);

    enum Result { gotEvent, endOfStream, failed };
    // Waits for the next event. `failed` comes with the reason on standard
    // error: a read that failed, or bytes that are no whole event records.
    Result next(InputRecord &event);

private:
    EventSource(const EventSource &);
    EventSource &operator=(const EventSource &);

    Result nextFromDevice(InputRecord &event);
    Result nextFromStream(InputRecord &event);

    const char *name;
    int fd;
    bool ownFd;
    bool stream;
};

#endif // KBDKEYMAP_EVENTSOURCE_H
