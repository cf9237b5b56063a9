#ifndef KBDKEYMAP_STANDINS_H
#define KBDKEYMAP_STANDINS_H

// A working folder for `try`: a FIFO that the handler reads as its event
// device and, unless the real files are wanted, empty files standing in for
// the key map's LED and buzzer brightness files, with a copy of the key map
// that names them instead.

#include <string>
#include <vector>

struct StandIn
{
    std::string real; // as the key map names it
    std::string file; // what the handler writes
};

class StandIns
{
public:
    StandIns();
    ~StandIns();

    bool valid() const { return !folder.empty(); }
    const std::string &device() const { return fifo; }
    const std::string &keyMap() const { return map; }
    const std::vector<StandIn> &files() const { return standIns; }

    // Prepares the folder for the key map at `path`, with the brightness
    // files `paths` standing in (`live`: the real ones written). False,
    // with a message on standard error, when that cannot be done.
    bool prepare(const std::string &path, const std::vector<std::string> &paths, bool live);

    // The stand-in file for a path of the key map (itself when live).
    std::string fileFor(const std::string &real) const;

private:
    StandIns(const StandIns &);
    StandIns &operator=(const StandIns &);

    std::string folder;
    std::string fifo;
    std::string map;
    std::vector<StandIn> standIns;
};

#endif // KBDKEYMAP_STANDINS_H
