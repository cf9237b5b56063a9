/*
 * board_keypad: the panel's keypad on the emulated board, made with uinput.
 *
 * Creates an input device that can report every key code, prints the path
 * of its event node, then takes commands from standard input, one a line:
 *
 *   press CODE      key CODE down, then a synchronisation report
 *   release CODE    key CODE up, then a synchronisation report
 *   flood N CODE    N presses and releases of CODE, each with its report,
 *                   in one write: far more than a reader's buffer in evdev
 *                   holds when the reader is stopped
 *   destroy         remove the device, as when the keypad is unplugged
 *   create [repeat] make it again under the same name, as when it is
 *                   plugged back; "repeat": with the kernel's auto-repeat
 *
 * Each command is answered with "ok" (or "error ...") so that a script can
 * wait for it; "create" prints the new event node's path before its "ok".
 * The first device has no auto-repeat: the kernel would otherwise add
 * events of its own while a key is held.
 */
#define _DEFAULT_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/uinput.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static int emit(int fd, unsigned short type, unsigned short code, int value)
{
    struct input_event ev;
    memset(&ev, 0, sizeof ev);
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return write(fd, &ev, sizeof ev) == (ssize_t)sizeof ev ? 0 : -1;
}

/* N presses and releases of CODE, each followed by a report, written in
 * one call; 0, or -1 with errno set. */
static int flood(int fd, int count, unsigned short code)
{
    if (count <= 0 || count > 100000) {
        errno = EINVAL;
        return -1;
    }
    size_t size = (size_t)count * 4 * sizeof(struct input_event);
    struct input_event *events = calloc((size_t)count * 4, sizeof *events);
    if (!events)
        return -1;
    for (int i = 0; i < count; ++i) {
        struct input_event *e = events + 4 * i;
        e[0].type = EV_KEY, e[0].code = code, e[0].value = 1;
        e[1].type = EV_SYN, e[1].code = SYN_REPORT;
        e[2].type = EV_KEY, e[2].code = code, e[2].value = 0;
        e[3].type = EV_SYN, e[3].code = SYN_REPORT;
    }
    ssize_t written = write(fd, events, size);
    free(events);
    return written == (ssize_t)size ? 0 : -1;
}

/* The event node of the input device that uinput made (sysfs name inputN). */
static int event_node(int fd, char *node, size_t size)
{
    char sysname[64];
    char dir[128];
    if (ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) < 0)
        return -1;
    snprintf(dir, sizeof dir, "/sys/class/input/%s", sysname);
    DIR *d = opendir(dir);
    if (!d)
        return -1;
    int found = -1;
    struct dirent *e;
    while ((e = readdir(d)) != NULL) {
        if (strncmp(e->d_name, "event", 5) == 0) {
            snprintf(node, size, "/dev/input/%s", e->d_name);
            found = 0;
            break;
        }
    }
    closedir(d);
    return found;
}

/* Auto-repeat of a device made with "create repeat": slow, so that a
 * key held for a second repeats a few times. */
#define REPEAT_DELAY_MS 300
#define REPEAT_PERIOD_MS 200

/* Makes the keypad, waits for its event node and prints the node's path;
 * the uinput descriptor, or -1. */
static int make_keypad(int repeat)
{
    int fd = open("/dev/uinput", O_WRONLY);
    if (fd < 0) {
        perror("board_keypad: /dev/uinput");
        return -1;
    }
    if (ioctl(fd, UI_SET_EVBIT, EV_KEY) < 0 || (repeat && ioctl(fd, UI_SET_EVBIT, EV_REP) < 0)) {
        perror("board_keypad: UI_SET_EVBIT");
        close(fd);
        return -1;
    }
    for (int code = 1; code < KEY_MAX; ++code)
        ioctl(fd, UI_SET_KEYBIT, code);

    struct uinput_setup setup;
    memset(&setup, 0, sizeof setup);
    setup.id.bustype = BUS_HOST;
    setup.id.vendor = 0x0001;
    setup.id.product = 0x0001;
    snprintf(setup.name, sizeof setup.name, "panel keypad");
    if (ioctl(fd, UI_DEV_SETUP, &setup) < 0 || ioctl(fd, UI_DEV_CREATE) < 0) {
        perror("board_keypad: creating the device");
        close(fd);
        return -1;
    }
    /* The kernel's software repeat starts with its own timing: set ours. */
    if (repeat && (emit(fd, EV_REP, REP_DELAY, REPEAT_DELAY_MS) < 0
                   || emit(fd, EV_REP, REP_PERIOD, REPEAT_PERIOD_MS) < 0)) {
        perror("board_keypad: setting the repeat timing");
        close(fd);
        return -1;
    }
    char node[300];
    if (event_node(fd, node, sizeof node) < 0) {
        perror("board_keypad: finding the event node");
        close(fd);
        return -1;
    }
    /* devtmpfs makes the node from the kernel's own uevent: wait for it. */
    for (int i = 0; i < 200 && access(node, R_OK) != 0; ++i)
        usleep(10000);
    printf("%s\n", node);
    fflush(stdout);
    return fd;
}

int main(void)
{
    int fd = make_keypad(0);
    if (fd < 0)
        return 1;

    char line[128];
    while (fgets(line, sizeof line, stdin)) {
        char cmd[16], arg[16] = "", arg2[16] = "";
        int code = 0;
        int fields = sscanf(line, "%15s %15s %15s", cmd, arg, arg2);
        int rc = -1;
        if (fields == 2)
            code = atoi(arg);
        if (fields == 2 && strcmp(cmd, "press") == 0)
            rc = emit(fd, EV_KEY, (unsigned short)code, 1) || emit(fd, EV_SYN, SYN_REPORT, 0);
        else if (fields == 2 && strcmp(cmd, "release") == 0)
            rc = emit(fd, EV_KEY, (unsigned short)code, 0) || emit(fd, EV_SYN, SYN_REPORT, 0);
        else if (fields == 3 && strcmp(cmd, "flood") == 0 && fd >= 0)
            rc = flood(fd, atoi(arg), (unsigned short)atoi(arg2));
        else if (fields == 1 && strcmp(cmd, "destroy") == 0 && fd >= 0) {
            rc = ioctl(fd, UI_DEV_DESTROY);
            close(fd);
            fd = -1;
        } else if (strcmp(cmd, "create") == 0 && fd < 0
                   && (fields == 1 || strcmp(arg, "repeat") == 0)) {
            fd = make_keypad(fields == 2);
            rc = fd < 0 ? -1 : 0;
        }
        if (rc == 0)
            printf("ok\n");
        else
            printf("error %s: %s", strerror(errno), line);
        fflush(stdout);
    }
    return 0;
}
