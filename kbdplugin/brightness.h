#ifndef BRIGHTNESS_H
#define BRIGHTNESS_H

#include <QString>

#include <unistd.h>

// A LED-class device's brightness file, switched on ("255\n") or off
// ("0\n"). The file is opened at the first write and kept open for the
// writes that follow; a file that could not be opened is tried again at the
// next write. The file is opened non-blocking and never waited on: a write
// that would block is dropped like a failed one. The object owns its
// descriptor and closes it when destroyed.
//
// A LED class device that goes (a USB keypad's key LEDs unplugged) leaves
// the descriptor of its old file failing; when it comes back, it is a new
// file at the same path. A write that fails because the device is gone
// (ENODEV, ENXIO, EIO), or because the path now names another file or
// none, closes the descriptor and opens the path anew once, at once and
// else at the next write.
//
// Paths are the file system's bytes of the QString, as Qt's own files take
// them (QFile::encodeName).
//
// A copy names the same file but opens it for itself: records holding a
// BrightnessFile are copied by the lists they live in and by whoever reads
// them, and a descriptor shared by two owners would be closed under the
// other's feet, its number reused by the next file opened anywhere in the
// server.
class BrightnessFile
{
public:
    BrightnessFile();
    explicit BrightnessFile(const QString &path);
    BrightnessFile(const BrightnessFile &other);
    // Takes the other's path; a file this one held open is closed.
    BrightnessFile &operator=(const BrightnessFile &other);
    ~BrightnessFile();

    // False when the path is null or empty, the file cannot be opened or
    // the write fails.
    bool write(bool on)
    {
        if (filePath.isEmpty())
            return false;
        // Open: one system call, as a key event must cost no more.
        return (fd >= 0 && put(on)) || writeFile(on);
    }
    bool on() { return write(true); }
    bool off() { return write(false); }

    void close();
    bool isOpen() const { return fd >= 0; }
    // Null or empty when there is no such device.
    const QString &path() const { return filePath; }

private:
    // The write of a file not open yet, or whose write failed.
    bool writeFile(bool on);
    bool open();
    bool put(bool on) const
    {
        return on ? ::write(fd, "255\n", 4) >= 0 : ::write(fd, "0\n", 2) >= 0;
    }
    // After a failed write: the device behind the descriptor is gone.
    bool deviceGone() const;

    QString filePath;
    int fd;
};

#endif // BRIGHTNESS_H
