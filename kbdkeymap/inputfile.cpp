/*
 * Fetches the whole of a key map's text into memory and reports a failed read on standard error.
 * readInputFile() picks standard input or a file, and readAll() collects its bytes and returns one
 * error number, which becomes either success or a single message. namesStandardInput() compares
 * device and inode numbers, so it also recognises other names of the same pipe or terminal.
 */
#include "inputfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Key maps are a few kilobytes; this keeps /dev/zero or a runaway pipe
// from filling the panel's memory.
const int largestInput = 1024 * 1024;

bool isStandardInput(const char *path)
{
    return strcmp(path, "-") == 0;
}

const int tooLarge = -1;

// Appends what `fd` holds up to its end; 0, the errno of the read that
// failed, or tooLarge.
int readAll(int fd, QByteArray &content)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        content.append(buffer, int(n));
        // Tested after each append: exactly 1024 KiB still passes, and `content` overshoots by one
        // buffer at most.
        if (content.size() > largestInput)
            return tooLarge;
    }
}

} // namespace

bool readInputFile(const char *path, QByteArray &content)
{
    content.clear();
    const bool ownFile = !isStandardInput(path);
    const int fd = ownFile ? ::open(path, O_RDONLY) : STDIN_FILENO;
    // The error number is saved here, before close() can overwrite errno.
    const int error = fd < 0 ? errno : readAll(fd, content);
    if (ownFile && fd >= 0)
        ::close(fd);
    if (error == 0)
        return true;
    content.clear();
    if (error == tooLarge)
        fprintf(stderr, "kbdkeymap: cannot read %s: larger than %d KiB, too large for a key map\n",
                inputFileName(path), largestInput / 1024);
    else
        fprintf(stderr, "kbdkeymap: cannot read %s: %s\n", inputFileName(path), strerror(error));
    return false;
}

const char *inputFileName(const char *path)
{
    return isStandardInput(path) ? "<stdin>" : path;
}

bool namesStandardInput(const char *path)
{
    if (isStandardInput(path))
        return true;
    struct stat input, named;
    return fstat(STDIN_FILENO, &input) == 0 && !S_ISREG(input.st_mode) && stat(path, &named) == 0
           && named.st_dev == input.st_dev && named.st_ino == input.st_ino;
}

void readKeyMapQuietly(const QByteArray &text, KeyMap &map)
{
    readKeyMapText(text, map);
}
