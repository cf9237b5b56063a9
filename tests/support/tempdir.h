/*
 * Ties a temporary folder to the life of one object, with helpers that build paths in it and read
 * or write whole files there.
 */
#ifndef TEST_SUPPORT_TEMPDIR_H
#define TEST_SUPPORT_TEMPDIR_H

#include "filecontent.h"

#include <filesystem>
#include <string>

#include <stdlib.h>

// A fresh folder <prefix>.XXXXXX under TMPDIR (or /tmp), removed with its
// content. path() is empty when the folder could not be made.
class TempDir
{
public:
    explicit TempDir(const std::string &prefix = "paneltest")
    {
        const char *base = getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so it needs a
        // writable string.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
        if (mkdtemp(pattern.data()))
            dir = pattern;
    }
    ~TempDir()
    {
        if (dir.empty())
            return;
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }

    std::string write(const std::string &name, const std::string &content) const
    {
        writeFile(file(name), content);
        return file(name);
    }

    std::string read(const std::string &name) const { return readFile(file(name)); }

private:
    std::string dir;
};

#endif
