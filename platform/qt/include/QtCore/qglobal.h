#ifndef QGLOBAL_H
#define QGLOBAL_H

// Basic types, version and helper macros of the Qt 4.8 stand-in.
// Everything here must compile as C++98 (the board's compiler).

#include <stddef.h>

#include "qconfig.h"

#define QT_VERSION_STR "4.8.7"
#define QT_VERSION 0x040807
#define QT_VERSION_CHECK(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))

#define QT_BEGIN_NAMESPACE
#define QT_END_NAMESPACE
#define QT_BEGIN_HEADER
#define QT_END_HEADER
#define QT_USE_NAMESPACE
#define QT_PREPEND_NAMESPACE(name) ::name
#define QT_MODULE(x)

#define Q_DECL_EXPORT __attribute__((visibility("default")))
#define Q_DECL_IMPORT __attribute__((visibility("default")))
#define Q_DECL_HIDDEN __attribute__((visibility("hidden")))
#define Q_CORE_EXPORT Q_DECL_EXPORT
#define Q_GUI_EXPORT Q_DECL_EXPORT
#define Q_XML_EXPORT Q_DECL_EXPORT
#define Q_CORE_EXPORT_INLINE Q_CORE_EXPORT inline
#define Q_GUI_EXPORT_INLINE Q_GUI_EXPORT inline
#define Q_INLINE_TEMPLATE inline
#define Q_OUTOFLINE_TEMPLATE
#define Q_TYPENAME typename

#define Q_OS_LINUX
#define Q_OS_UNIX
#define Q_WS_QWS
#define Q_CC_GNU

#define Q_LIKELY(expr) __builtin_expect(!!(expr), true)
#define Q_UNLIKELY(expr) __builtin_expect(!!(expr), false)
#define Q_DECL_DEPRECATED __attribute__((__deprecated__))
#define Q_NORETURN __attribute__((__noreturn__))
#define Q_PACKED __attribute__((__packed__))
#define Q_FUNC_INFO __PRETTY_FUNCTION__

typedef signed char qint8;
typedef unsigned char quint8;
typedef short qint16;
typedef unsigned short quint16;
typedef int qint32;
typedef unsigned int quint32;
__extension__ typedef long long qint64;
__extension__ typedef unsigned long long quint64;
typedef qint64 qlonglong;
typedef quint64 qulonglong;
typedef unsigned long quintptr;
typedef long qptrdiff;
typedef double qreal;

typedef unsigned char uchar;
typedef unsigned short ushort;
typedef unsigned int uint;
typedef unsigned long ulong;

// The type of the private, never defined conversion that keeps a class from
// being tested as a truth value (`if (byteArray)` does not compile). Being a
// conversion to int, it still takes part in overload resolution: an
// expression that could use it through a built-in operator is ambiguous, as
// it is with Qt 4.8.
typedef int QNoImplicitBoolCast;

#define Q_INT64_C(c) static_cast<long long>(c##LL)
#define Q_UINT64_C(c) static_cast<unsigned long long>(c##ULL)

#define Q_UNUSED(x) (void)x;

// The text of a QString as a local 8-bit C string, valid until the end of
// the full expression.
#define qPrintable(string) QString(string).toLocal8Bit().constData()

// A printf-style message on standard error.
Q_CORE_EXPORT void qWarning(const char *msg, ...) __attribute__((format(printf, 1, 2)));

template <typename T>
inline T qAbs(const T &t) { return t >= 0 ? t : -t; }

inline int qRound(double d)
{
    return d >= 0.0 ? int(d + 0.5) : int(d - 0.5);
}

inline qint64 qRound64(double d)
{
    return d >= 0.0 ? qint64(d + 0.5) : qint64(d - 0.5);
}

template <typename T>
inline const T &qMin(const T &a, const T &b) { return (a < b) ? a : b; }
template <typename T>
inline const T &qMax(const T &a, const T &b) { return (a < b) ? b : a; }
template <typename T>
inline const T &qBound(const T &min, const T &val, const T &max)
{
    return qMax(min, qMin(max, val));
}

template <typename T>
inline void qSwap(T &a, T &b)
{
    const T t = a;
    a = b;
    b = t;
}

#define Q_DISABLE_COPY(Class) \
    Class(const Class &);     \
    Class &operator=(const Class &);

// Type traits used by the containers' documentation; the stand-in's
// containers do not depend on them, but programs may declare them.
enum {
    Q_COMPLEX_TYPE = 0,
    Q_PRIMITIVE_TYPE = 0x1,
    Q_STATIC_TYPE = 0,
    Q_MOVABLE_TYPE = 0x2,
    Q_DUMMY_TYPE = 0x4
};

template <typename T>
class QTypeInfo
{
public:
    enum {
        isPointer = false,
        isComplex = true,
        isStatic = true,
        isLarge = (sizeof(T) > sizeof(void *)),
        isDummy = false
    };
};

template <typename T>
class QTypeInfo<T *>
{
public:
    enum { isPointer = true, isComplex = false, isStatic = false, isLarge = false, isDummy = false };
};

#define Q_DECLARE_TYPEINFO(TYPE, FLAGS)                                              \
    template <>                                                                       \
    class QTypeInfo<TYPE>                                                             \
    {                                                                                 \
    public:                                                                           \
        enum {                                                                        \
            isComplex = (((FLAGS) & Q_PRIMITIVE_TYPE) == 0),                          \
            isStatic = (((FLAGS) & (Q_MOVABLE_TYPE | Q_PRIMITIVE_TYPE)) == 0),        \
            isLarge = (sizeof(TYPE) > sizeof(void *)),                                \
            isPointer = false,                                                        \
            isDummy = (((FLAGS) & Q_DUMMY_TYPE) != 0)                                 \
        };                                                                            \
    }

#define Q_DECLARE_SHARED(TYPE)

// foreach over a copy of the container. The inner loop runs once per
// element; a break in the body leaves 'pending' set, which stops the outer
// loop as well.
template <typename T>
class QForeachContainer
{
public:
    inline QForeachContainer(const T &t) : c(t), pending(0), i(c.begin()), e(c.end()) {}
    inline bool enter()
    {
        if (pending)
            return false;
        pending = 1;
        return true;
    }
    const T c;
    int pending;
    typename T::const_iterator i, e;
};

#define Q_FOREACH(variable, container)                                                     \
    for (QForeachContainer<__typeof__(container)> qt_foreach_c(container);                  \
         qt_foreach_c.i != qt_foreach_c.e && qt_foreach_c.enter(); ++qt_foreach_c.i)        \
        for (variable = *qt_foreach_c.i; qt_foreach_c.pending; qt_foreach_c.pending = 0)

#define Q_FOREVER for (;;)

#ifndef QT_NO_KEYWORDS
#  ifndef foreach
#    define foreach Q_FOREACH
#  endif
#  ifndef forever
#    define forever Q_FOREVER
#  endif
#endif

#endif
