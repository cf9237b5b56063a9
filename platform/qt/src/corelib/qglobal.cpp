// Version, assertions and the printf-style message functions.
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

void message(const char *msg, va_list ap)
{
    // A null format still yields an empty line, since the newline is written either way.
    if (msg)
        vfprintf(stderr, msg, ap);
    fputc('\n', stderr);
    fflush(stderr);
}

} // namespace

void qWarning(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    message(msg, ap);
    va_end(ap);
}

