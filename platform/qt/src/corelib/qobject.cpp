// The object model: ownership tree, names, signal-slot connections,
// guarded pointers and the meta-object queries behind them.

#include "qobject.h"
#include "qcoreapplication.h"
#include "qobject_p.h"
#include "qsignaturetype_p.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// ---------------------------------------------------------------- events

QEvent::QEvent(Type type)
    : t(static_cast<ushort>(type)), posted(0), spont(0), m_accept(1), reserved(0)
{
}

QEvent::~QEvent() {}

QTimerEvent::QTimerEvent(int timerId) : QEvent(Timer), id(timerId) {}

QTimerEvent::~QTimerEvent() {}

QChildEvent::QChildEvent(Type type, QObject *child) : QEvent(type), c(child) {}

QChildEvent::~QChildEvent() {}

// ---------------------------------------------------------------- signatures

namespace {

// Plain ASCII tests, so the result does not depend on the locale.
bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_';
}

// One parameter type: blanks only between two words, "const T&" and a
// top-level "const T" become "T".
std::string normalizeType(const std::string &in)
{
    std::string t;
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            size_t j = i;
            while (j < in.size() && (in[j] == ' ' || in[j] == '\t' || in[j] == '\n' ||
                                     in[j] == '\r'))
                ++j;
            // Blanks at either end vanish, because t is still empty or j has reached the end.
            // Between two words one blank stays, so "unsigned  int" becomes "unsigned int". The
            // blank in "> >" is also kept, while the one in "char *" is dropped.
            if (!t.empty() && j < in.size() &&
                ((isWordChar(t.back()) && isWordChar(in[j])) || (t.back() == '>' && in[j] == '>')))
                t += ' ';
            // The loop's ++i then lands on the first character after the run of blanks.
            i = j - 1;
            continue;
        }
        t += c;
    }
    return qSignatureTypeWithoutConst(t);
}

} // namespace

// Gives the canonical spelling under which methods are looked up and compared; both sides of a
// comparison must have this form. Text without a parameter list is treated as a single type, and
// null gives an empty string.
std::string qt_normalizedSignature(const char *sig)
{
    if (!sig)
        return std::string();
    std::string s(sig);
    size_t open = s.find('(');
    size_t close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return normalizeType(s);
    std::string name = normalizeType(s.substr(0, open));
    std::string args = s.substr(open + 1, close - open - 1);
    std::vector<std::string> parts;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i <= args.size(); ++i) {
        // Only commas outside brackets separate parameters. In "int,QMap<int,QString>" the second
        // comma is met at depth 1, so the list splits into two parts, not three. Running i up to
        // args.size() inclusive pushes the last part as well.
        if (i == args.size() || (depth == 0 && args[i] == ',')) {
            parts.push_back(args.substr(start, i - start));
            start = i + 1;
            continue;
        }
        if (args[i] == '<' || args[i] == '(' || args[i] == '[')
            ++depth;
        else if (args[i] == '>' || args[i] == ')' || args[i] == ']')
            --depth;
    }
    std::string r = name + "(";
    bool first = true;
    for (const std::string &p : parts) {
        std::string n = normalizeType(p);
        // "f()" and "f(void)" both become "f()". An empty argument text still yields one empty
        // part, which is caught here.
        if (parts.size() == 1 && (n.empty() || n == "void"))
            break;
        if (!first)
            r += ",";
        r += n;
        first = false;
    }
    return r + ")";
}

// Argument list of a normalised signature: "f(int,QString)" -> "int,QString".
static std::string argumentsOf(const std::string &sig)
{
    size_t open = sig.find('(');
    size_t close = sig.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::string();
    return sig.substr(open + 1, close - open - 1);
}

bool QMetaObject::checkConnectArgs(const char *signal, const char *method)
{
    // The method may take fewer arguments than the signal delivers, but
    // those it takes must be the signal's first ones.
    std::string s = argumentsOf(qt_normalizedSignature(signal));
    std::string m = argumentsOf(qt_normalizedSignature(method));
    // A method without parameters fits any signal.
    if (m.empty())
        return true;
    if (m.size() > s.size() || s.compare(0, m.size(), m) != 0)
        return false;
    // The match must end at a parameter boundary. For signal arguments "int,QString" and method
    // argument "int", s[3] is the comma and the pair is accepted. With "in" instead, s[2] is 't'
    // and it is refused.
    return s.size() == m.size() || s[m.size()] == ',';
}

// ---------------------------------------------------------------- QMetaObject

namespace {
// The table starts with three header values, followed by three per method: the string offsets of
// signature and return type, then the flags. Local method 2 therefore starts at 3 + 3 * 2 = 9.
const uint *methodRow(const QMetaObject *m, int local)
{
    return m->d.data + 3 + 3 * local;
}

// The third header value holds the number of methods declared by this class alone.
int ownMethodCount(const QMetaObject *m)
{
    return static_cast<int>(m->d.data[2]);
}

// The meta-object that declares the method with absolute index i, and the
// index within it.
const QMetaObject *ownerOf(const QMetaObject *m, int &i)
{
    // Absolute indices count the base classes' methods first. With 4 methods in the base and 3 in
    // the derived class, index 5 is the derived class's local method 1, and index 2 falls through
    // to the base. Index 7 is out of range and gives null. On success i has been changed to the
    // local index.
    if (i < 0)
        return 0;
    for (; m; m = m->d.superdata) {
        int off = m->methodOffset();
        if (i >= off) {
            if (i - off >= ownMethodCount(m))
                return 0;
            i -= off;
            return m;
        }
    }
    return 0;
}
} // namespace

// Summed over the superclass chain at each call. Adding a method to a base class therefore shifts
// the absolute indices of its subclasses.
int QMetaObject::methodOffset() const
{
    int n = 0;
    for (const QMetaObject *m = d.superdata; m; m = m->d.superdata)
        n += ownMethodCount(m);
    return n;
}

int QMetaObject::methodFlags(int index) const
{
    const QMetaObject *m = ownerOf(this, index);
    return m ? static_cast<int>(methodRow(m, index)[2]) : 0;
}

// Returns an absolute index, or -1. The wanted signature is normalised here, but the table's
// strings are compared as they stand, so they must already be in normalised form. A negative kind
// accepts signals, slots and plain methods alike.
static int findMethod(const QMetaObject *mo, const char *sig, int kind)
{
    std::string n = qt_normalizedSignature(sig);
    // The most derived class first, so that a redeclaration wins.
    for (const QMetaObject *m = mo; m; m = m->d.superdata) {
        int count = ownMethodCount(m);
        for (int i = 0; i < count; ++i) {
            const uint *row = methodRow(m, i);
            if (kind >= 0 && static_cast<int>(row[2] & QMetaObject::MethodTypeMask) != kind)
                continue;
            if (n == m->d.stringdata + row[0])
                return m->methodOffset() + i;
        }
    }
    return -1;
}

int QMetaObject::indexOfMethod(const char *method) const
{
    return findMethod(this, method, -1);
}

int QMetaObject::indexOfSignal(const char *signal) const
{
    return findMethod(this, signal, MethodSignal);
}

int QMetaObject::indexOfSlot(const char *slot) const
{
    return findMethod(this, slot, MethodSlot);
}

// Compares meta-object addresses, not class names, so two classes that share a name are not
// confused. Null input gives null.
QObject *QMetaObject::cast(QObject *obj) const
{
    if (obj) {
        for (const QMetaObject *m = obj->metaObject(); m; m = m->d.superdata)
            if (m == this)
                return obj;
    }
    return 0;
}

// Calls the method directly, before returning, whatever thread the caller is in. The return value
// of the method is not passed on, so true just means that a matching method was found and called.
bool QMetaObject::invokeMethod(QObject *obj, const char *member, QGenericArgument val0,
                               QGenericArgument val1, QGenericArgument val2,
                               QGenericArgument val3)
{
    if (!obj || !member)
        return false;
    // The signature from the argument type names.
    std::string sig = std::string(member) + "(";
    const QGenericArgument *args[] = {&val0, &val1, &val2, &val3};
    // argv[0] is the place for a return value and stays null; the arguments begin at argv[1].
    void *argv[5] = {0, 0, 0, 0, 0};
    int n = 0;
    // The first argument without a name ends the list. Member "setValue" with a single "int"
    // argument builds "setValue(int)".
    for (; n < 4 && args[n]->name(); ++n) {
        if (n)
            sig += ",";
        sig += args[n]->name();
        argv[n + 1] = args[n]->data();
    }
    sig += ")";
    int idx = obj->metaObject()->indexOfMethod(sig.c_str());
    if (idx < 0) {
        qWarning("QMetaObject::invokeMethod: No such method %s::%s",
                 obj->metaObject()->className(), sig.c_str());
        return false;
    }
    obj->qt_metacall(InvokeMetaMethod, idx, argv);
    return true;
}

// ---------------------------------------------------------------- guards

namespace {
std::mutex &guardLock()
{
    static std::mutex m;
    return m;
}

// Maps an object to the addresses of the pointers that guard it. Access it with guardLock() held.
std::unordered_multimap<QObject *, QObject **> &guards()
{
    static std::unordered_multimap<QObject *, QObject **> g;
    return g;
}

// The caller holds guardLock(), which is not recursive. The entry is found through the current
// value of *ptr, so this must run before the pointer is changed.
void removeGuardLocked(QObject **ptr)
{
    auto range = guards().equal_range(*ptr);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == ptr) {
            guards().erase(it);
            return;
        }
    }
}

// Sets the guarding pointers to null before dropping their entries, since the entries hold the
// addresses to write to.
void clearGuards(QObject *o)
{
    std::lock_guard<std::mutex> g(guardLock());
    auto range = guards().equal_range(o);
    for (auto it = range.first; it != range.second; ++it)
        *it->second = 0;
    guards().erase(o);
}
} // namespace

// The table keeps the address of the pointer, so it must stay in place until removeGuard() is
// called or the object dies.
void QMetaObject::addGuard(QObject **ptr)
{
    if (!*ptr)
        return;
    std::lock_guard<std::mutex> g(guardLock());
    // Once destruction has begun, clearGuards() may already have run, and a guard registered now
    // would not be reset. The pointer is set to null instead.
    if ((*ptr)->wasDeleted) {
        *ptr = 0;
        return;
    }
    guards().emplace(*ptr, ptr);
}

// Only unregisters; *ptr keeps its value. Nothing is left to do for a null pointer, whose entry
// went when the object died.
void QMetaObject::removeGuard(QObject **ptr)
{
    if (!*ptr)
        return;
    std::lock_guard<std::mutex> g(guardLock());
    removeGuardLocked(ptr);
}

// Moves a guard to another object in one step under the lock. Either side may be null, and an
// object already being destroyed counts as null.
void QMetaObject::changeGuard(QObject **ptr, QObject *o)
{
    std::lock_guard<std::mutex> g(guardLock());
    if (o && o->wasDeleted)
        o = 0;
    if (*ptr)
        removeGuardLocked(ptr);
    *ptr = o;
    if (o)
        guards().emplace(o, ptr);
}

// ---------------------------------------------------------------- QObject

QObjectPrivate::QObjectPrivate() : currentSender(0), alive(std::make_shared<bool>(true)) {}

QObjectPrivate::~QObjectPrivate() {}

QObject::QObject(QObject *parent)
    : d_obj(new QObjectPrivate), parentObj(0), blockSig(0), wasDeleted(0), unused(0)
{
    // This sends ChildAdded to the parent while derived constructors have yet to run, so a handler
    // sees the child as a plain QObject.
    if (parent)
        setParent(parent);
}

// The order matters: guards are cleared first, then destroyed() is emitted, then connections are
// cut, children deleted and the parent told. The private data goes last because these steps still
// use it.
QObject::~QObject()
{
    // Set before the guards are cleared, so that addGuard() and changeGuard() refuse this object
    // from then on.
    wasDeleted = 1;
    // Lets destroyed() go out even if the owner had blocked signals.
    blockSig = 0;
    clearGuards(this);

    // The alive flag is still true here. Were it cleared first, activate() would stop after the
    // first slot connected to destroyed().
    emit destroyed(this);
    *d_obj->alive = false;

    // Connections in both directions.
    for (auto &c : d_obj->outgoing) {
        // An activate() further up the stack may hold a copy of this connection and must skip it.
        c->alive = false;
        // A connection from an object to itself is kept in outgoing alone, so there is no incoming
        // entry to remove.
        if (c->receiver != this) {
            auto &in = c->receiver->d_obj->incoming;
            in.erase(std::remove(in.begin(), in.end(), c), in.end());
        }
    }
    d_obj->outgoing.clear();
    for (auto &c : d_obj->incoming) {
        c->alive = false;
        auto &out = c->sender->d_obj->outgoing;
        out.erase(std::remove(out.begin(), out.end(), c), out.end());
    }
    d_obj->incoming.clear();

    // Children, in the order they were added.
    while (!d_obj->children.isEmpty()) {
        // The list is looked at afresh in each round, because deleting one child may delete or
        // remove its siblings.
        QObject *child = d_obj->children.takeFirst();
        // Detached first, so the child's destructor neither edits this list nor sends ChildRemoved
        // to an object being destroyed.
        child->parentObj = 0;
        delete child;
    }

    if (parentObj) {
        QObject *p = parentObj;
        p->d_obj->children.removeAll(this);
        parentObj = 0;
        // The parent can be in destruction already, for example when a slot on its destroyed()
        // signal deletes a child. It then gets no event.
        if (!p->wasDeleted) {
            QChildEvent e(QEvent::ChildRemoved, this);
            QCoreApplication::sendEvent(p, &e);
        }
    }

    qt_objectDestroyed(this);
    delete d_obj;
}

QString QObject::objectName() const
{
    return d_obj->objectName;
}

void QObject::setObjectName(const QString &name)
{
    d_obj->objectName = name;
}

// Returns the previous state so that a caller can restore it, which makes nested use work.
bool QObject::blockSignals(bool b)
{
    bool previous = blockSig;
    blockSig = b;
    return previous;
}

const QObjectList &QObject::children() const
{
    return d_obj->children;
}

void QObject::setParent(QObject *parent)
{
    // Setting the same parent again sends no events and keeps the child's place in the order.
    if (parent == parentObj)
        return;
    if (parentObj) {
        QObject *old = parentObj;
        old->d_obj->children.removeAll(this);
        parentObj = 0;
        // Sent after the child has left the list, so a handler sees the tree as it now is.
        // ChildAdded below likewise follows the completed insertion.
        QChildEvent e(QEvent::ChildRemoved, this);
        QCoreApplication::sendEvent(old, &e);
    }
    if (parent) {
        parentObj = parent;
        parent->d_obj->children.append(this);
        QChildEvent e(QEvent::ChildAdded, this);
        QCoreApplication::sendEvent(parent, &e);
    }
}

// Compares names along the superclass chain, unlike QMetaObject::cast(), which compares addresses.
// The class itself counts too.
bool QObject::inherits(const char *classname) const
{
    if (!classname)
        return false;
    for (const QMetaObject *m = metaObject(); m; m = m->superClass())
        if (std::strcmp(m->className(), classname) == 0)
            return true;
    return false;
}

bool QObject::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Timer:
        timerEvent(static_cast<QTimerEvent *>(e));
        return true;
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
        childEvent(static_cast<QChildEvent *>(e));
        return true;
    case QEvent::DeferredDelete:
        // The object is gone when event() returns true here, so the caller must not touch it
        // afterwards.
        delete this;
        return true;
    case QEvent::MetaCall:
        static_cast<QMetaCallEvent *>(e)->placeCall(this);
        return true;
    default:
        if (e->type() >= QEvent::User) {
            customEvent(e);
            return true;
        }
        return false;
    }
}

void QObject::timerEvent(QTimerEvent *) {}

void QObject::childEvent(QChildEvent *) {}

void QObject::customEvent(QEvent *) {}

void QObject::connectNotify(const char *) {}

void QObject::disconnectNotify(const char *) {}

// Nothing is deleted yet; that happens when event() receives the posted DeferredDelete.
void QObject::deleteLater()
{
    QCoreApplication::postEvent(this, new QEvent(QEvent::DeferredDelete));
}

// Set by activate() and placeCall() around a slot call and put back afterwards, so it is null
// outside one.
QObject *QObject::sender() const
{
    return d_obj->currentSender;
}

// ---------------------------------------------------------------- connections

static const char *typeName(int code)
{
    return code == QSIGNAL_CODE ? "signal" : code == QSLOT_CODE ? "slot" : "method";
}

// Resolves both signatures to absolute method indices and records one shared connection in the
// lists of both objects. Every failed check returns false before anything is changed.
bool QObject::connect(const QObject *sender, const char *signal, const QObject *receiver,
                      const char *member, Qt::ConnectionType type)
{
    if (!sender || !signal || !receiver || !member) {
        qWarning("QObject::connect: Cannot connect %s::%s to %s::%s",
                 sender ? sender->metaObject()->className() : "(null)",
                 signal ? signal + (*signal ? 1 : 0) : "(null)",
                 receiver ? receiver->metaObject()->className() : "(null)",
                 member ? member + (*member ? 1 : 0) : "(null)");
        return false;
    }
    if (*signal != '0' + QSIGNAL_CODE) {
        qWarning("QObject::connect: Use the SIGNAL macro to bind %s::%s",
                 sender->metaObject()->className(), signal);
        return false;
    }
    // The first character tells which macro was used and decides which kind of method is searched
    // below.
    int memberCode = *member - '0';
    if (memberCode != QSLOT_CODE && memberCode != QSIGNAL_CODE && memberCode != QMETHOD_CODE) {
        qWarning("QObject::connect: Use the SLOT or SIGNAL macro to connect %s::%s",
                 receiver->metaObject()->className(), member);
        return false;
    }
    std::string sig = qt_normalizedSignature(signal + 1);
    std::string meth = qt_normalizedSignature(member + 1);
    const QMetaObject *smeta = sender->metaObject();
    int signalIndex = smeta->indexOfSignal(sig.c_str());
    if (signalIndex < 0) {
        qWarning("QObject::connect: No such signal %s::%s", smeta->className(), sig.c_str());
        return false;
    }
    // A signal with default arguments is emitted through its full form.
    while (signalIndex > 0 && (smeta->methodFlags(signalIndex) & QMetaObject::MethodCloned))
        --signalIndex;

    const QMetaObject *rmeta = receiver->metaObject();
    int methodIndex = memberCode == QSLOT_CODE     ? rmeta->indexOfSlot(meth.c_str())
                      : memberCode == QSIGNAL_CODE ? rmeta->indexOfSignal(meth.c_str())
                                                   : rmeta->indexOfMethod(meth.c_str());
    if (methodIndex < 0) {
        qWarning("QObject::connect: No such %s %s::%s", typeName(memberCode), rmeta->className(),
                 meth.c_str());
        return false;
    }
    if (!QMetaObject::checkConnectArgs(sig.c_str(), meth.c_str())) {
        qWarning("QObject::connect: Incompatible sender/receiver arguments\n"
                 "        %s::%s --> %s::%s",
                 smeta->className(), sig.c_str(), rmeta->className(), meth.c_str());
        return false;
    }
    // UniqueConnection is a flag on top of the real type. It is stripped so that activate() can
    // compare the stored type directly.
    int kind = type & ~Qt::UniqueConnection;
    if (kind == Qt::QueuedConnection || kind == Qt::BlockingQueuedConnection) {
        // Queued calls must copy their arguments; this object model can
        // only do that when there are none.
        if (!argumentsOf(sig).empty() && !argumentsOf(meth).empty()) {
            qWarning("QObject::connect: Cannot queue arguments of %s::%s", smeta->className(),
                     sig.c_str());
            return false;
        }
    }

    QObject *s = const_cast<QObject *>(sender);
    QObject *r = const_cast<QObject *>(receiver);
    if (type & Qt::UniqueConnection) {
        // A duplicate is refused without a warning. The connection type is not part of the
        // comparison.
        for (auto &c : s->d_obj->outgoing)
            if (c->alive && c->signalIndex == signalIndex && c->receiver == r &&
                c->methodIndex == methodIndex)
                return false;
    }
    auto c = std::make_shared<QObjectConnection>();
    c->sender = s;
    c->receiver = r;
    c->signalIndex = signalIndex;
    c->methodIndex = methodIndex;
    c->type = kind;
    c->alive = true;
    s->d_obj->outgoing.push_back(c);
    // Skipping the self-connection here matches the tests in disconnect() and the destructor,
    // which look for it in outgoing alone.
    if (r != s)
        r->d_obj->incoming.push_back(c);
    std::string notify = "2" + sig;
    s->connectNotify(notify.c_str());
    return true;
}

// Null signal, receiver or member means any. A member needs a receiver, because its index comes
// from the receiver's meta-object. The result is false if nothing matched.
bool QObject::disconnect(const QObject *sender, const char *signal, const QObject *receiver,
                         const char *member)
{
    if (!sender || (!receiver && member)) {
        qWarning("QObject::disconnect: Unexpected null parameter");
        return false;
    }
    // -1 stands for any in the comparison below, as found indices are never negative.
    int signalIndex = -1;
    std::string sig;
    if (signal) {
        if (*signal != '0' + QSIGNAL_CODE) {
            qWarning("QObject::disconnect: Use the SIGNAL macro to bind %s::%s",
                     sender->metaObject()->className(), signal);
            return false;
        }
        sig = qt_normalizedSignature(signal + 1);
        const QMetaObject *smeta = sender->metaObject();
        signalIndex = smeta->indexOfSignal(sig.c_str());
        if (signalIndex < 0) {
            qWarning("QObject::disconnect: No such signal %s::%s", smeta->className(),
                     sig.c_str());
            return false;
        }
        // The same walk back as in connect(), otherwise a clone's index would not match the stored
        // one.
        while (signalIndex > 0 && (smeta->methodFlags(signalIndex) & QMetaObject::MethodCloned))
            --signalIndex;
    }
    int methodIndex = -1;
    if (member) {
        int code = *member - '0';
        std::string meth = qt_normalizedSignature(member + 1);
        const QMetaObject *rmeta = receiver->metaObject();
        methodIndex = code == QSLOT_CODE     ? rmeta->indexOfSlot(meth.c_str())
                      : code == QSIGNAL_CODE ? rmeta->indexOfSignal(meth.c_str())
                                             : rmeta->indexOfMethod(meth.c_str());
        if (methodIndex < 0) {
            qWarning("QObject::disconnect: No such %s %s::%s", typeName(code),
                     rmeta->className(), meth.c_str());
            return false;
        }
    }
    QObject *s = const_cast<QObject *>(sender);
    bool any = false;
    auto &out = s->d_obj->outgoing;
    for (auto it = out.begin(); it != out.end();) {
        // A copy of the shared pointer, which keeps the connection valid while it is erased from
        // both lists.
        auto c = *it;
        if ((signalIndex < 0 || c->signalIndex == signalIndex) &&
            (!receiver || c->receiver == receiver) &&
            (methodIndex < 0 || c->methodIndex == methodIndex)) {
            // A running activate() may still hold this connection in its copied list; the flag
            // makes it skip the call.
            c->alive = false;
            if (c->receiver != s) {
                auto &in = c->receiver->d_obj->incoming;
                in.erase(std::remove(in.begin(), in.end(), c), in.end());
            }
            it = out.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any) {
        std::string notify = signal ? "2" + sig : std::string();
        // Called once per disconnect(), however many connections went, and with null if no signal
        // was given.
        s->disconnectNotify(signal ? notify.c_str() : 0);
    }
    return any;
}

// The index counts within the signals and methods of m itself. Adding m's offset gives the
// absolute index that connections store.
void QMetaObject::activate(QObject *sender, const QMetaObject *m, int local_signal_index,
                           void **argv)
{
    activate(sender, m->methodOffset() + local_signal_index, argv);
}

// Calls the connected slots in the order of connection. A connection made by a slot during the
// emission is not in the copied list, so it takes effect from the next emission.
void QMetaObject::activate(QObject *sender, int signal_index, void **argv)
{
    if (sender->blockSig)
        return;
    QObjectPrivate *sd = sender->d_obj;
    // The slots may connect and disconnect, and delete the sender or the
    // receivers: walk a copy and check each connection before its call.
    std::vector<std::shared_ptr<QObjectConnection>> list;
    for (auto &c : sd->outgoing)
        if (c->signalIndex == signal_index && c->alive)
            list.push_back(c);
    if (list.empty())
        return;
    // Shared ownership keeps the flag readable after the sender and its private data are deleted.
    std::shared_ptr<bool> senderAlive = sd->alive;
    for (auto &c : list) {
        if (!c->alive)
            continue;
        QObject *r = c->receiver;
        if (c->type == Qt::QueuedConnection) {
            // The event carries no arguments; connect() has refused queued connections that would
            // need them.
            QCoreApplication::postEvent(r, new QMetaCallEvent(c->methodIndex, sender));
            continue;
        }
        std::shared_ptr<bool> receiverAlive = r->d_obj->alive;
        // Emissions can nest, for example when a slot emits a signal that comes back to the same
        // receiver. The outer sender must be visible again after the inner call.
        QObject *previous = r->d_obj->currentSender;
        r->d_obj->currentSender = sender;
        r->qt_metacall(InvokeMetaMethod, c->methodIndex, argv);
        // The slot may have deleted its receiver, and d_obj with it, so the flag is tested before
        // writing.
        if (*receiverAlive)
            r->d_obj->currentSender = previous;
        if (!*senderAlive)
            return;
    }
}

// ---------------------------------------------------------------- queued calls

QMetaCallEvent::QMetaCallEvent(int methodIndex, QObject *sender)
    : QEvent(MetaCall), method(methodIndex), from(sender)
{
    // The sender may die while the event waits in the queue; the guard then turns from into null.
    // Its address is registered, so the event must not be moved.
    if (from)
        QMetaObject::addGuard(&from);
}

QMetaCallEvent::~QMetaCallEvent()
{
    QMetaObject::removeGuard(&from);
}

// Runs the queued slot when event() receives MetaCall. sender() gives null in the slot if the
// sender died in the meantime.
void QMetaCallEvent::placeCall(QObject *receiver)
{
    // Just the place for a return value, as queued calls have no arguments.
    void *argv[1] = {0};
    QObject *previous = receiver->d_obj->currentSender;
    std::shared_ptr<bool> alive = receiver->d_obj->alive;
    receiver->d_obj->currentSender = from;
    receiver->qt_metacall(QMetaObject::InvokeMetaMethod, method, argv);
    // As in activate(), the slot may have deleted the receiver.
    if (*alive)
        receiver->d_obj->currentSender = previous;
}
