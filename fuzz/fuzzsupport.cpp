/*
 * Makes the scratch folder on the first request and keeps its path for later ones. Normal exit
 * removes it through an exit handler, fail() directly before it aborts. Folder and file errors end
 * in fail() too, so callers get no error codes.
 */
#include "fuzzsupport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace fuzz {

namespace {

std::string scratch;

void removeScratch()
{
    // The error_code overload reports trouble here instead of throwing during exit.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

} // namespace

const std::string &scratchDir()
{
    if (scratch.empty()) {
        // Memory-backed when possible: the targets write files at every input.
        const char *base = std::getenv("TMPDIR");
        if (!base || !*base)
            base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/panelfuzz.XXXXXX";
        // mkdtemp replaces the X's in place, so pattern then holds the real path.
        if (!mkdtemp(pattern.data()))
            fail("cannot make a scratch folder under %s", pattern.c_str());
        scratch = pattern;
        std::atexit(removeScratch);
    }
    return scratch;
}

void writeFile(const std::string &path, const void *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("cannot write %s", path.c_str());
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        // One write may take only part: of 10 bytes, 4 written leave p 4 further on and size 6.
        const ssize_t n = write(fd, p, size);
        if (n <= 0)
            fail("cannot write %s", path.c_str());
        p += n;
        size -= size_t(n);
    }
    close(fd);
}

void fail(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::fputs("==fuzz== ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    removeScratch(); // abort skips the exit handlers
    std::abort();
}

} // namespace fuzz
