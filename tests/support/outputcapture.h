#ifndef TEST_SUPPORT_OUTPUTCAPTURE_H
#define TEST_SUPPORT_OUTPUTCAPTURE_H

#include "filecontent.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

// What is written to standard output or standard error (`fd`, 1 or 2)
// goes into a temporary file while the capture lives.
class OutputCapture
{
public:
    explicit OutputCapture(int fd) : fd(fd)
    {
        const char *base = getenv("TMPDIR");
        file = std::string(base && *base ? base : "/tmp") + "/paneloutput.XXXXXX";
        const int to = mkostemp(file.data(), O_CLOEXEC);
        if (to < 0)
            return;
        flush();
        saved = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        dup2(to, fd);
        close(to);
    }
    ~OutputCapture() { text(); }
    OutputCapture(const OutputCapture &) = delete;
    OutputCapture &operator=(const OutputCapture &) = delete;

    // What was written so far; the capture goes on.
    std::string sofar()
    {
        flush();
        return saved < 0 ? std::string() : readFile(file);
    }

    // What was written; the descriptor is back to where it was. Empty when
    // called again.
    std::string text()
    {
        if (saved < 0)
            return std::string();
        flush();
        dup2(saved, fd);
        close(saved);
        saved = -1;
        const std::string written = readFile(file);
        unlink(file.c_str());
        return written;
    }

private:
    void flush() { fflush(fd == STDERR_FILENO ? stderr : stdout); }

    int fd;
    int saved = -1;
    std::string file;
};

// How often `what` occurs in `text`.
inline int countOf(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

#endif
