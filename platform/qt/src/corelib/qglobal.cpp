// Version, assertions and the printf-style message functions.
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Writes formatted messages to stderr and reports the Qt version string. The variadic functions
// hand their arguments to message(), which ends the line and flushes. A failed assertion goes
// through qFatal, which aborts after the text is out.
const char *qVersion()
{
    return QT_VERSION_STR;
}

void qt_assert(const char *assertion, const char *file, int line)
{
    qFatal("ASSERT: \"%s\" in file %s, line %d", assertion, file, line);
}

void qt_assert_x(const char *where, const char *what, const char *file, int line)
{
    qFatal("ASSERT failure in %s: \"%s\", file %s, line %d", where, what, file, line);
}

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

void qDebug(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    message(msg, ap);
    va_end(ap);
}

void qWarning(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    message(msg, ap);
    va_end(ap);
}

void qCritical(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    message(msg, ap);
    va_end(ap);
}

void qFatal(const char *msg, ...)
{
    va_list ap;
    va_start(ap, msg);
    message(msg, ap);
    va_end(ap);
    abort();
}
