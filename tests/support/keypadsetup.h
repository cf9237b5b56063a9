#ifndef TEST_SUPPORT_KEYPADSETUP_H
#define TEST_SUPPORT_KEYPADSETUP_H

// A keypad for the keyboard handler made of files: the key map and the
// event device it reads (usually a FIFO the test writes input records
// into), named to the handler through the environment variables it reads
// when it is made.

#include "tempdir.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

inline void useKeyMapFile(const std::string &path)
{
    setenv("AT91SAM926x_KBD_CONF_FILE", path.c_str(), 1);
}

inline void useDevice(const std::string &path)
{
    setenv("AT91SAM926x_KBD_DEV", path.c_str(), 1);
}

// `text` with every '@' standing for `folder`: key maps and paths that name
// LED and buzzer files in a test's own folder.
inline std::string inFolder(std::string text, const std::string &folder)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, folder);
    return text;
}

// `map` as the file keymap.xml in `dir`, the handler's key map; its path.
inline std::string useKeyMap(const TempDir &dir, const std::string &map)
{
    const std::string path = dir.write("keymap.xml", map);
    useKeyMapFile(path);
    return path;
}

// A fresh FIFO at `path` as the handler's device; false when it could not
// be made.
inline bool useFifoDevice(const std::string &path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        return false;
    useDevice(path);
    return true;
}

#endif
