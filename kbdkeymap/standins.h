#ifndef KBDKEYMAP_STANDINS_H
#define KBDKEYMAP_STANDINS_H

// A working folder for `try`: a FIFO that the handler reads as its event
// device and, unless the real files are wanted, empty files standing in for
// the key map's LED and buzzer brightness files, with a copy of the key map
// that names them instead. The folder goes when the object does, or when a
// signal ends the process first.

#include <QByteArray>
#include <QList>

struct StandIn
{
    QByteArray real; // as the key map names it
    QByteArray file; // what the handler writes
};

class StandIns
{
public:
    StandIns();
    ~StandIns();

    const QByteArray &device() const { return fifo; }
    const QByteArray &keyMap() const { return map; }
    const QList<StandIn> &files() const { return standIns; }

    // Prepares the folder for the key map `xml`, with the brightness files
    // `paths` standing in (`live`: the real ones written). False, with a
    // message on standard error, when that cannot be done.
    bool prepare(const QByteArray &xml, const QList<QByteArray> &paths, bool live);

private:
    StandIns(const StandIns &);
    StandIns &operator=(const StandIns &);

    // What an interrupt removes: everything made so far.
    void removeOnSignal() const;

    QByteArray folder;
    QByteArray fifo;
    QByteArray map;
    QList<StandIn> standIns;
};

#endif // KBDKEYMAP_STANDINS_H
