#ifndef KBD_TEST_STDERRCAPTURE_H
#define KBD_TEST_STDERRCAPTURE_H

#include "filecontent.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

// Standard error goes into `file` while the capture lives.
class StderrCapture
{
public:
    explicit StderrCapture(const std::string &file) : file(file)
    {
        fflush(stderr);
        saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    // What was written so far; standard error is back to where it was.
    std::string text()
    {
        restore();
        return readFile(file);
    }

private:
    void restore()
    {
        if (saved < 0)
            return;
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }

    std::string file;
    int saved = -1;
};

#endif
