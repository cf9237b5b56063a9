/*
 * board_evread: a reader of the keypad's event device beside the QWS server
 * on the emulated board, to see what the server's key map set on it.
 *
 *   board_evread repeat DEVICE     prints "delay D period P", the device's
 *                                  auto-repeat in milliseconds (EVIOCGREP)
 *   board_evread read DEVICE MS    prints "ready" once the device is open,
 *                                  then every key event it reads within MS
 *                                  milliseconds or up to the first release,
 *                                  "key CODE VALUE TIME" with the kernel's
 *                                  time stamp in milliseconds, and at the
 *                                  end "events N"
 *
 * While another reader holds the device for itself (EVIOCGRAB), "read"
 * reads nothing.
 */
#define _DEFAULT_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int read_events(int fd, long long milliseconds)
{
    printf("ready\n");
    fflush(stdout);
    const long long end = now_ms() + milliseconds;
    int events = 0;
    int released = 0;
    for (long long left; !released && (left = end - now_ms()) > 0;) {
        struct pollfd ready = { fd, POLLIN, 0 };
        if (poll(&ready, 1, (int)left) <= 0)
            continue;
        struct input_event e[16];
        ssize_t n = read(fd, e, sizeof e);
        for (ssize_t i = 0; n > 0 && i < n / (ssize_t)sizeof e[0]; ++i) {
            if (e[i].type != EV_KEY)
                continue;
            ++events;
            released = released || e[i].value == 0;
            printf("key %u %d %lld\n", (unsigned)e[i].code, e[i].value,
                   (long long)e[i].input_event_sec * 1000 + (long long)e[i].input_event_usec / 1000);
        }
    }
    printf("events %d\n", events);
    return 0;
}

int main(int argc, char **argv)
{
    int repeat = argc == 3 && strcmp(argv[1], "repeat") == 0;
    if (!repeat && !(argc == 4 && strcmp(argv[1], "read") == 0)) {
        fprintf(stderr, "usage: board_evread repeat DEVICE | read DEVICE MILLISECONDS\n");
        return 2;
    }
    int fd = open(argv[2], O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        fprintf(stderr, "board_evread: %s: %s\n", argv[2], strerror(errno));
        return 1;
    }
    if (!repeat)
        return read_events(fd, atoll(argv[3]));
    unsigned int times[2];
    if (ioctl(fd, EVIOCGREP, times) < 0) {
        printf("no auto-repeat: %s\n", strerror(errno));
        return 1;
    }
    printf("delay %u period %u\n", times[0], times[1]);
    return 0;
}
