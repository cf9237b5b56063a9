#ifndef KBDKEYMAP_STANDINS_H
#define KBDKEYMAP_STANDINS_H

// A working folder for `try`: a link to the keypad that the handler opens as
// its event device (removed when the keypad goes, as udev removes a
// keypad's link), and, unless the real files are wanted, empty files
// standing in for the key map's LED and buzzer brightness files, with a
// copy of the key map that names them instead. The folder goes when the
// object does, or when a signal ends the process first.

#include <QByteArray>
#include <QList>
#include <QString>

struct StandIn
{
    QByteArray real; // the file the key map names, in the file system's bytes
    QByteArray file; // what the handler writes
};

class StandIns
{
public:
    StandIns();
    ~StandIns();

    const QByteArray &keyMap() const { return map; }
    // The link to the keypad; empty once it is removed.
    const QByteArray &device() const { return link; }
    const QList<StandIn> &files() const { return standIns; }

    // Prepares the folder for the key map `xml`, with the brightness files
    // `paths` standing in (`live`: the real ones written). False, with a
    // message on standard error, when that cannot be done.
    bool prepare(const QByteArray &xml, const QList<QString> &paths, bool live);
    // Makes the keypad's link to `node`; false with a message on failure.
    bool linkDevice(const QByteArray &node);
    void unlinkDevice();

private:
    StandIns(const StandIns &);
    StandIns &operator=(const StandIns &);

    // What an interrupt removes: everything made so far.
    void removeOnSignal() const;

    QByteArray folder;
    QByteArray map;
    QByteArray link;
    QList<StandIn> standIns;
};

#endif // KBDKEYMAP_STANDINS_H
