/*
 * Stores enum flags in an int while keeping flags of different enums apart at compile time. The
 * macros at the end generate the free operators that turn enumerator | enumerator into a QFlags,
 * where the built-in operator would give a plain int.
 */
#ifndef QFLAGS_H
#define QFLAGS_H

#include "qglobal.h"

// A type-safe OR-combination of the values of one enum.

class QFlag
{
    int i;

public:
    inline QFlag(int ai) : i(ai) {}
    inline operator int() const { return i; }
};

// Result of enumerator | int. It converts to int but not to QFlags, so mixing in a stray number
// fails to compile where flags are expected.
class QIncompatibleFlag
{
    int i;

public:
    inline explicit QIncompatibleFlag(int ai) : i(ai) {}
    inline operator int() const { return i; }
};

template <typename Enum>
class QFlags
{
    // A pointer type accepts the literal 0 but no other number, so "flags = 0" compiles and "flags
    // = 1" does not.
    typedef void **Zero;
    int i;

public:
    typedef Enum enum_type;

    inline QFlags(const QFlags &f) : i(f.i) {}
    inline QFlags(Enum f) : i(f) {}
    inline QFlags(Zero = 0) : i(0) {}
    inline QFlags(QFlag f) : i(f) {}

    inline QFlags &operator=(const QFlags &f) { i = f.i; return *this; }
    // A plain integer is acceptable as a mask because & can only clear bits, never add foreign
    // ones.
    inline QFlags &operator&=(int mask) { i &= mask; return *this; }
    inline QFlags &operator&=(uint mask) { i &= mask; return *this; }
    inline QFlags &operator|=(QFlags f) { i |= f.i; return *this; }
    inline QFlags &operator|=(Enum f) { i |= f; return *this; }
    inline QFlags &operator^=(QFlags f) { i ^= f.i; return *this; }
    inline QFlags &operator^=(Enum f) { i ^= f; return *this; }

    inline operator int() const { return i; }

    inline QFlags operator|(QFlags f) const { return QFlags(Enum(i | f.i)); }
    inline QFlags operator|(Enum f) const { return QFlags(Enum(i | f)); }
    inline QFlags operator^(QFlags f) const { return QFlags(Enum(i ^ f.i)); }
    inline QFlags operator^(Enum f) const { return QFlags(Enum(i ^ f)); }
    inline QFlags operator&(int mask) const { return QFlags(Enum(i & mask)); }
    inline QFlags operator&(uint mask) const { return QFlags(Enum(i & mask)); }
    inline QFlags operator&(Enum f) const { return QFlags(Enum(i & f)); }
    // Also sets bits that no enumerator names, so the result is meant as a mask for clearing
    // flags.
    inline QFlags operator~() const { return QFlags(Enum(~i)); }

    inline bool operator!() const { return !i; }

    // Every bit of f must be set: 0x02 does not pass for f = 0x03. A zero f matches only when no
    // flag is set; otherwise it would match everything.
    inline bool testFlag(Enum f) const { return (i & f) == f && (f != 0 || i == int(f)); }
};

#define Q_DECLARE_FLAGS(Flags, Enum) typedef QFlags<Enum> Flags;

#define Q_DECLARE_INCOMPATIBLE_FLAGS(Flags)                                     \
    inline QIncompatibleFlag operator|(Flags::enum_type f1, int f2)             \
    {                                                                           \
        return QIncompatibleFlag(int(f1) | f2);                                 \
    }

// Use after the enum's class is complete, at namespace scope, because these are free functions.
#define Q_DECLARE_OPERATORS_FOR_FLAGS(Flags)                                    \
    inline QFlags<Flags::enum_type> operator|(Flags::enum_type f1, Flags::enum_type f2) \
    {                                                                           \
        return QFlags<Flags::enum_type>(f1) | f2;                               \
    }                                                                           \
    inline QFlags<Flags::enum_type> operator|(Flags::enum_type f1, QFlags<Flags::enum_type> f2) \
    {                                                                           \
        return f2 | f1;                                                         \
    }                                                                           \
    Q_DECLARE_INCOMPATIBLE_FLAGS(Flags)

#endif
