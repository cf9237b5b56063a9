#ifndef KBDKEYMAP_PTYKEYPAD_H
#define KBDKEYMAP_PTYKEYPAD_H

// The keypad that `try` feeds to the driver's handler: a pseudo-terminal
// (raw), whose slave side the handler opens as its event device. Unlike a
// FIFO it can end: once both of our sides are closed the handler's reads
// fail, as they do when a keypad is unplugged.

#include <QByteArray>

class PtyKeypad
{
public:
    PtyKeypad();
    ~PtyKeypad();

    // False, with the reason on standard error, when no pseudo-terminal can
    // be had.
    bool open();
    // The slave side's path, for AT91SAM926x_KBD_DEV.
    const QByteArray &device() const { return slavePath; }

    // Writes the bytes and runs the event loop until the handler has taken
    // them and done what they make it do.
    void deliver(const unsigned char *bytes, int size);
    // The keypad goes away: runs the event loop until the handler has let
    // go of the device.
    void unplug();

private:
    PtyKeypad(const PtyKeypad &);
    PtyKeypad &operator=(const PtyKeypad &);

    // Bytes waiting on the slave side for the handler.
    int waiting() const;
    // Descriptors of this process on the slave side.
    int openings() const;

    int master;
    int slave; // our own view of the slave side
    QByteArray slavePath;
};

#endif // KBDKEYMAP_PTYKEYPAD_H
