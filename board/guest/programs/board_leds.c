/*
 * board_leds: LED class devices of the emulated board, made in user space
 * with uleds, for the key LEDs, the buzzer and the ready LED.
 *
 *   board_leds NAME...
 *
 * Creates /sys/class/leds/NAME for every name (maximum brightness 255) and
 * keeps them while it runs: a uleds LED lives as long as the descriptor
 * that made it. Prints "ready" once all exist, then one line per
 * brightness change that the kernel hands over:
 *
 *   MILLISECONDS NAME BRIGHTNESS
 *
 * (milliseconds since the start). Ends on SIGTERM or SIGINT, which removes
 * the LEDs.
 */
#define _DEFAULT_SOURCE
#include <fcntl.h>
#include <linux/uleds.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int main(int argc, char **argv)
{
    int count = argc - 1;
    if (count < 1) {
        fprintf(stderr, "usage: board_leds NAME...\n");
        return 2;
    }
    struct pollfd *fds = calloc((size_t)count, sizeof *fds);
    if (!fds)
        return 1;
    for (int i = 0; i < count; ++i) {
        struct uleds_user_dev dev;
        memset(&dev, 0, sizeof dev);
        snprintf(dev.name, sizeof dev.name, "%s", argv[i + 1]);
        dev.max_brightness = 255;
        fds[i].fd = open("/dev/uleds", O_RDWR);
        fds[i].events = POLLIN;
        if (fds[i].fd < 0 || write(fds[i].fd, &dev, sizeof dev) != (ssize_t)sizeof dev) {
            fprintf(stderr, "board_leds: cannot create LED %s: ", dev.name);
            perror(NULL);
            return 1;
        }
    }
    const long long start = now_ms();
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        if (poll(fds, (nfds_t)count, -1) < 0)
            continue;
        for (int i = 0; i < count; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            int brightness;
            if (read(fds[i].fd, &brightness, sizeof brightness) == (ssize_t)sizeof brightness) {
                printf("%lld %s %d\n", now_ms() - start, argv[i + 1], brightness);
                fflush(stdout);
            }
        }
    }
}
