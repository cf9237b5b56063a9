#ifndef DEVICENODE_H
#define DEVICENODE_H

#include <sys/stat.h>
#include <sys/types.h>

// Which file a path or a descriptor names: its file system and inode, and
// for a device node the device number. Two looks at a path name the same
// node when these agree; a udev link made anew or a keypad plugged in
// again names another one.
struct DeviceNode
{
    DeviceNode() : known(false), dev(0), ino(0), rdev(0), mode(0) {}

    // What `path` names, following its links; unknown when nothing.
    static DeviceNode atPath(const char *path)
    {
        struct stat status;
        return ::stat(path, &status) == 0 ? DeviceNode(status) : DeviceNode();
    }
    static DeviceNode ofDescriptor(int fd)
    {
        struct stat status;
        return ::fstat(fd, &status) == 0 ? DeviceNode(status) : DeviceNode();
    }

    bool sameAs(const DeviceNode &other) const
    {
        return known && other.known && dev == other.dev && ino == other.ino && rdev == other.rdev;
    }
    bool isCharacterDevice() const { return known && S_ISCHR(mode); }

    bool known;
    dev_t dev;
    ino_t ino;
    dev_t rdev;
    mode_t mode;

private:
    explicit DeviceNode(const struct stat &status)
        : known(true), dev(status.st_dev), ino(status.st_ino), rdev(status.st_rdev),
          mode(status.st_mode)
    {
    }
};

#endif // DEVICENODE_H
