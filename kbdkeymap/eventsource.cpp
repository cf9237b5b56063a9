/*
 * Turns a device, pipe, socket or standard input into a series of InputRecord values. open() has
 * to succeed before next() is called: it settles whether the descriptor is a stream or an event
 * device, and next() picks its reader by that. Both readers fetch one whole record at a time
 * through readFully(), and print the reason themselves when they return failed.
 */
#include "eventsource.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// read() until `size` bytes or the end; the count read, or -1.
ssize_t readFully(int fd, unsigned char *buffer, size_t size)
{
    // A pipe may hand over a record in pieces, say 10 bytes and then 6 of 16, so reading goes on
    // until the record is full. A count below `size` means the end was reached.
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        // A signal arriving before any data is no failure, so the read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += size_t(n);
    }
    return ssize_t(got);
}

const char *kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return "a regular file";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISBLK(mode))
        return "a block device";
    return "not a character device";
}

} // namespace

EventSource::EventSource()
    : name(""), fd(-1), ownFd(false), stream(false)
{
}

EventSource::~EventSource()
{
    // Standard input is not this object's to close.
    if (ownFd && fd >= 0)
        ::close(fd);
}

bool EventSource::open(const char *path)
{
    const bool standardInput = strcmp(path, "-") == 0;
    // Only the pointer is kept, so the path's text must outlive this object.
    name = standardInput ? "<stdin>" : path;
    fd = standardInput ? STDIN_FILENO : ::open(path, O_RDONLY | O_CLOEXEC);
    // Set before the checks below, so the destructor also closes a descriptor that open() refuses.
    ownFd = !standardInput && fd >= 0;
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        fprintf(stderr, "kbdkeymap: cannot open %s: %s\n", name, strerror(errno));
        return false;
    }
    // A pipe or a socket carries what some program reads from the device.
    stream = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    if (stream)
        return true;
    int version = 0;
    // Whether the ioctl succeeds is what counts; the version itself is not used.
    if (S_ISCHR(status.st_mode) && ::ioctl(fd, EVIOCGVERSION, &version) == 0)
        return true;
    fprintf(stderr, "kbdkeymap: %s is not an input-event device: %s%s\n", name,
            S_ISCHR(status.st_mode) ? "it does not answer EVIOCGVERSION" : kindOf(status.st_mode),
            S_ISREG(status.st_mode) ? " (a recording is replayed with kbdkeymap try --events)"
                                    : " (the keypad is one of /dev/input/event*)");
    return false;
}

EventSource::Result EventSource::next(InputRecord &event)
{
    return stream ? nextFromStream(event) : nextFromDevice(event);
}

// The kernel hands out whole records of its own input_event, whose size
// is the program's own: 16 bytes on the board, 24 on a 64-bit PC.
EventSource::Result EventSource::nextFromDevice(InputRecord &event)
{
    struct input_event record;
    const ssize_t n = readFully(fd, reinterpret_cast<unsigned char *>(&record), sizeof record);
    if (n < 0) {
        fprintf(stderr, "kbdkeymap: %s: %s\n", name, strerror(errno));
        return failed;
    }
    // An end of file, 0 bytes, lands here too: a device never yields endOfStream.
    if (n != ssize_t(sizeof record)) {
        fprintf(stderr, "kbdkeymap: %s: the device gave %d bytes, not a whole input event\n", name,
                int(n));
        return failed;
    }
    // The kernel's time stamp is not passed on.
    event.type = record.type;
    event.code = record.code;
    event.value = record.value;
    return gotEvent;
}

EventSource::Result EventSource::nextFromStream(InputRecord &event)
{
    unsigned char record[InputRecord::size];
    const ssize_t n = readFully(fd, record, sizeof record);
    if (n < 0) {
        fprintf(stderr, "kbdkeymap: %s: %s\n", name, strerror(errno));
        return failed;
    }
    // The end is normal only between records: 32 bytes give two events and endOfStream, while 40
    // give two events and then a failure 8 bytes into the third.
    if (n == 0)
        return endOfStream;
    if (n != ssize_t(sizeof record)) {
        fprintf(stderr, "kbdkeymap: %s: the stream ended %d bytes into an event record: "
                        "it does not carry the board's %d-byte input events\n",
                name, int(n), int(InputRecord::size));
        return failed;
    }
    event = decodeInputRecord(record);
    return gotEvent;
}
