/*
 * Lists this process's open descriptors by following the links in /proc/self/fd, and narrows that
 * list to one folder by path prefix.
 */
#ifndef TEST_SUPPORT_PROCFDS_H
#define TEST_SUPPORT_PROCFDS_H

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

// A descriptor this process holds open and the path it names.
struct OpenFile
{
    int fd;
    std::string path;
};

inline std::vector<OpenFile> openFiles()
{
    std::vector<OpenFile> out;
    DIR *fds = opendir("/proc/self/fd");
    if (!fds)
        return out;
    // Reading the folder takes a descriptor of its own, which would otherwise show up in the
    // result.
    const int own = dirfd(fds);
    while (dirent *d = readdir(fds)) {
        if (d->d_name[0] == '.' || atoi(d->d_name) == own)
            continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + d->d_name;
        // readlink writes no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0)
            out.push_back(OpenFile{atoi(d->d_name), std::string(target, n)});
    }
    closedir(fds);
    return out;
}

// Paths of files in `dir` that this process holds open.
inline std::vector<std::string> openFilesUnder(const std::string &dir)
{
    std::vector<std::string> out;
    // The added slash keeps /tmp/ab/x from counting as a file under /tmp/a.
    for (const OpenFile &f : openFiles())
        if (f.path.rfind(dir + "/", 0) == 0)
            out.push_back(f.path);
    return out;
}

#endif
