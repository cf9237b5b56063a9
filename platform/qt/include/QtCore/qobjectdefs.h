#ifndef QOBJECTDEFS_H
#define QOBJECTDEFS_H

// Meta-object declarations: the macros that the meta-object generator
// reads and the QMetaObject record that it writes for each class.

#include "qglobal.h"

class QObject;
class QString;

#ifndef Q_MOC_OUTPUT_REVISION
#define Q_MOC_OUTPUT_REVISION 63
#endif

// Markers read by the generator; for the compiler they are access
// specifiers or nothing.
#define slots
#define signals protected
#define Q_SLOTS
#define Q_SIGNALS protected
#define Q_PRIVATE_SLOT(d, signature)
#define Q_EMIT
#ifndef QT_NO_EMIT
#define emit
#endif
#define Q_CLASSINFO(name, value)
#define Q_INTERFACES(x)
#define Q_PROPERTY(text)
#define Q_OVERRIDE(text)
#define Q_ENUMS(x)
#define Q_FLAGS(x)
#define Q_SCRIPTABLE
#define Q_INVOKABLE
#define Q_SIGNAL
#define Q_SLOT

#define Q_OBJECT_CHECK

#define Q_OBJECT                                                                     \
public:                                                                              \
    Q_OBJECT_CHECK                                                                   \
    static const QMetaObject staticMetaObject;                                       \
    virtual const QMetaObject *metaObject() const;                                   \
    virtual void *qt_metacast(const char *);                                         \
    virtual int qt_metacall(QMetaObject::Call, int, void **);                        \
                                                                                     \
private:

#define Q_OBJECT_FAKE Q_OBJECT
#define Q_GADGET                                                                     \
public:                                                                              \
    static const QMetaObject staticMetaObject;                                       \
                                                                                     \
private:

// Signal and slot names as connect() expects them: a code digit and the
// signature ("2clicked(bool)", "1quit()").
#define METHOD(a) "0" #a
#define SLOT(a) "1" #a
#define SIGNAL(a) "2" #a
#define QMETHOD_CODE 0
#define QSLOT_CODE 1
#define QSIGNAL_CODE 2

// Pass-through argument wrappers, as QMetaObject::invokeMethod knows them.
class Q_CORE_EXPORT QGenericArgument
{
public:
    inline QGenericArgument(const char *aName = 0, const void *aData = 0)
        : _data(aData), _name(aName)
    {
    }
    inline void *data() const { return const_cast<void *>(_data); }
    inline const char *name() const { return _name; }

private:
    const void *_data;
    const char *_name;
};

class Q_CORE_EXPORT QGenericReturnArgument : public QGenericArgument
{
public:
    inline QGenericReturnArgument(const char *aName = 0, void *aData = 0)
        : QGenericArgument(aName, aData)
    {
    }
};

// The meta-object of a class: its name, its base's meta-object and its
// methods (signals, slots, invokables) in declaration order. The generated
// code fills it as a constant aggregate.
//
// Layout of `data` (all entries are unsigned ints):
//   [0] format revision (1)      [1] offset of the class name in `stringdata`
//   [2] number of methods N      then N rows of 3 entries:
//       offset of the normalised signature, offset of the return type
//       ("" for void), flags (access | kind | cloned)
//   after the rows a terminating 0.
struct Q_CORE_EXPORT QMetaObject
{
    enum Call {
        InvokeMetaMethod,
        ReadProperty,
        WriteProperty,
        ResetProperty,
        QueryPropertyDesignable,
        QueryPropertyScriptable,
        QueryPropertyStored,
        QueryPropertyEditable,
        QueryPropertyUser,
        CreateInstance
    };

    // Flags of a method row.
    enum MethodFlag {
        AccessPrivate = 0x00,
        AccessProtected = 0x01,
        AccessPublic = 0x02,
        AccessMask = 0x03,
        MethodMethod = 0x00,
        MethodSignal = 0x04,
        MethodSlot = 0x08,
        MethodTypeMask = 0x0c,
        MethodCloned = 0x20
    };

    const char *className() const;
    const QMetaObject *superClass() const;

    QObject *cast(QObject *obj) const;

    int methodOffset() const;
    // Absolute index of a method (own and inherited), or -1; the signature
    // is normalised first.
    int indexOfMethod(const char *method) const;
    int indexOfSignal(const char *signal) const;
    int indexOfSlot(const char *slot) const;
    // Flags of the method with that absolute index.
    int methodFlags(int index) const;

    static bool checkConnectArgs(const char *signal, const char *method);

    static bool invokeMethod(QObject *obj, const char *member,
                             QGenericArgument val0 = QGenericArgument(0),
                             QGenericArgument val1 = QGenericArgument(),
                             QGenericArgument val2 = QGenericArgument(),
                             QGenericArgument val3 = QGenericArgument());

    // Calls the slots connected to signal local_signal_index of m (counted
    // in m's own methods) on sender; argv[0] receives a return value,
    // argv[1..] point to the arguments.
    static void activate(QObject *sender, const QMetaObject *m, int local_signal_index,
                         void **argv);
    static void activate(QObject *sender, int signal_index, void **argv);

    // Guarded pointers (QPointer): *ptr is set to null when the object dies.
    static void addGuard(QObject **ptr);
    static void removeGuard(QObject **ptr);
    static void changeGuard(QObject **ptr, QObject *o);

    struct
    {
        const QMetaObject *superdata;
        const char *stringdata;
        const uint *data;
        const void *extradata;
    } d;
};

inline const char *QMetaObject::className() const
{
    return d.stringdata + d.data[1];
}

inline const QMetaObject *QMetaObject::superClass() const
{
    return d.superdata;
}

#endif
