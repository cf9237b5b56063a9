// kbdkeymap install: a key map put in place as the driver must find it,
// checked first and then renamed into place whole, so that the driver,
// which reads its key map anew when it changes, never reads half of one.

#include "commands.h"
#include "inputfile.h"
#include "kbdconstants.h"
#include "removalonsignal.h"

#include <QByteArray>
#include <QList>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int cannotInstall(const QByteArray &target, int error)
{
    fprintf(stderr, "kbdkeymap: cannot install %s: %s\n", target.constData(), strerror(error));
    return exitTrouble;
}

// The file that `target` names, through its links: the link stays, the
// file it leads to is replaced. A target that does not exist yet is made.
bool fileNamed(const QByteArray &target, QByteArray &file)
{
    char resolved[PATH_MAX];
    if (realpath(target.constData(), resolved)) {
        file = resolved;
        return true;
    }
    struct stat link;
    if (errno == ENOENT && lstat(target.constData(), &link) != 0) {
        file = target;
        return true;
    }
    return false;
}

bool writeWhole(int fd, const QByteArray &text)
{
    for (int at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + at, size_t(text.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += int(n);
    }
    return true;
}

} // namespace

int installCommand(int argc, char **argv)
{
    bool werror, checkFiles;
    if (!readCheckOptions(argc, argv, werror, checkFiles))
        return usage();
    if (argc - optind < 1 || argc - optind > 2)
        return usage();
    const char *source = argv[optind];
    const char *fromEnvironment = getenv(keyMapFileVariable);
    const QByteArray target = argc - optind == 2 ? QByteArray(argv[optind + 1])
                              : fromEnvironment && *fromEnvironment ? QByteArray(fromEnvironment)
                                                                    : QByteArray(defaultKeyMapFile);

    QByteArray text;
    if (!readInputFile(source, text))
        return exitTrouble;
    if (reportProblems(inputFileName(source), text, checkFiles, werror)) {
        fprintf(stderr, "kbdkeymap: %s left as it was: %s has %s\n", target.constData(),
                inputFileName(source), werror ? "errors or warnings" : "errors");
        return exitProblems;
    }

    QByteArray file;
    if (!fileNamed(target, file))
        return cannotInstall(target, errno);
    const int slash = file.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : file.left(slash);
    // Beside the file, on its file system, so that the rename is one step.
    QByteArray temporary = folder + "/." + file.mid(slash + 1) + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return cannotInstall(target, errno);
    QList<QByteArray> made;
    made.append(temporary);
    removeOnSignal(made, QByteArray());

    // The permissions of the map it replaces; a new map is readable by all.
    struct stat old;
    const mode_t mode = ::stat(file.constData(), &old) == 0 ? mode_t(old.st_mode & 07777) : mode_t(0644);
    bool written = fchmod(fd, mode) == 0 && writeWhole(fd, text) && fsync(fd) == 0;
    int error = errno;
    if (::close(fd) != 0 && written) {
        error = errno;
        written = false;
    }
    if (written && ::rename(temporary.constData(), file.constData()) != 0) {
        error = errno;
        written = false;
    }
    if (!written)
        unlink(temporary.constData());
    removeOnSignal(QList<QByteArray>(), QByteArray());
    if (!written)
        return cannotInstall(target, error);

    // The rename itself survives a power cut too.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (folderFd >= 0) {
        fsync(folderFd);
        ::close(folderFd);
    }
    return exitOk;
}
