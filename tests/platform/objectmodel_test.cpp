// Object model of the Qt stand-in: connections by signature text,
// emission, ownership, guarded pointers and meta-casts.
#include "objectmodel_types.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace objtest;

namespace {

// Deletes itself into a flag so that tests can see when it died.
class Tracked : public QObject
{
public:
    // The destructor writes through the flag, so the bool must outlive the object.
    Tracked(bool *flag, QObject *parent = 0) : QObject(parent), died(flag) {}
    ~Tracked() { *died = true; }
    bool *died;
};

// The rows are plain strings, so a wrong pair shows up only as a false return at run time and
// never as a compile error.
TEST(ObjectModel, ConnectNormalisesSignaturesAndChecksArguments)
{
    struct Case
    {
        const char *signal;
        const char *slot;
        bool ok;
    };
    // SIGNAL puts the digit 2 before its text and SLOT the digit 1, which the second row writes
    // out by hand. Normalising drops needless spaces and turns "const QString &" into "QString",
    // so differently written forms of one signature match. A slot may take fewer arguments than
    // the signal sends, but the ones it takes must agree in type.
    const Case cases[] = {
        {SIGNAL(valueChanged(int)), SLOT(onValue(int)), true},
        {"2valueChanged( int )", "1onValue(int )", true},
        {SIGNAL(textChanged(const QString &)), SLOT(onText(QString)), true},
        {SIGNAL(textChanged(QString)), SLOT(onText(const QString&)), true},
        {SIGNAL(valueChanged(int)), SLOT(onNothing()), true},     // slot takes fewer
        {SIGNAL(pair(int)), SLOT(onValue(int)), true},            // default-argument form
        {SIGNAL(valueChanged(int)), SLOT(onText(QString)), false}, // wrong type
        {SIGNAL(valueChanged(int)), SLOT(onPair(int,int)), false}, // slot wants more
        {SIGNAL(noSuchSignal()), SLOT(onNothing()), false},
        {SIGNAL(valueChanged(int)), SLOT(noSuchSlot()), false},
        {"valueChanged(int)", SLOT(onValue(int)), false},          // no SIGNAL code
        {SIGNAL(onValue(int)), SLOT(onValue(int)), false},         // a slot is no signal
    };
    for (const Case &c : cases) {
        // Fresh objects for each row, so that no connection made by one row can influence the
        // next.
        Emitter e;
        Receiver r;
        EXPECT_EQ(c.ok, QObject::connect(&e, c.signal, &r, c.slot)) << c.signal << " -> " << c.slot;
    }
}

// All connections go to one Receiver, whose calls list then shows the order across different
// signals as well as within one.
TEST(ObjectModel, EmissionDeliversArgumentsInConnectionOrder)
{
    Emitter e;
    Receiver r;
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(valueChanged(int)), &r, SLOT(onValue(int))));
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(valueChanged(int)), &r, SLOT(onNothing())));
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(textChanged(QString)), &r, SLOT(onText(QString))));
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(pair(int,int)), &r, SLOT(onPair(int,int))));
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(pair(int)), &r, SLOT(onValue(int))));

    e.fireValue(5);
    e.fireText(QString::fromLatin1("hi"));
    // Both connections to pair fire on each firePair. The one-argument form is the same signal
    // without its last argument, so firePair(1) gives onPair(1,7) and then onValue(1), and
    // firePair(2, 3) gives onPair(2,3) and then onValue(2).
    e.firePair(1);    // the default 7 fills in
    e.firePair(2, 3);
    const std::vector<std::string> want = {"onValue(5)", "onNothing()", "onText(hi)",
                                           "onPair(1,7)", "onValue(1)", "onPair(2,3)",
                                           "onValue(2)"};
    EXPECT_EQ(want, r.calls);
    EXPECT_EQ(&e, r.lastSender);
}

// The chain runs from e through relay to r, and each link is cut in turn while r.calls shows what
// still arrives.
TEST(ObjectModel, SignalToSignalBlockAndDisconnect)
{
    Emitter e, relay;
    Receiver r;
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(valueChanged(int)), &relay, SIGNAL(relayed(int))));
    ASSERT_TRUE(QObject::connect(&relay, SIGNAL(relayed(int)), &r, SLOT(onValue(int))));
    e.fireValue(1);
    // The slot sees the object that emitted last in the chain, not the one where the chain began.
    EXPECT_EQ(&relay, r.lastSender);

    // Blocking acts on what relay itself emits. The connection from e to relay stays in place, but
    // the value 2 gets no further than relay.
    relay.blockSignals(true);
    e.fireValue(2);
    relay.blockSignals(false);

    EXPECT_TRUE(QObject::disconnect(&e, SIGNAL(valueChanged(int)), &relay, SIGNAL(relayed(int))));
    // The connection is already gone, so a second disconnect finds nothing to remove and says so.
    EXPECT_FALSE(QObject::disconnect(&e, SIGNAL(valueChanged(int)), &relay, SIGNAL(relayed(int))));
    e.fireValue(3);
    // Only the 1 arrived: the 2 was blocked at relay and the 3 was sent after the disconnect.
    EXPECT_EQ(std::vector<std::string>{"onValue(1)"}, r.calls);

    // Unique connections are made once.
    ASSERT_TRUE(QObject::connect(&e, SIGNAL(valueChanged(int)), &r, SLOT(onValue(int)),
                                 Qt::UniqueConnection));
    EXPECT_FALSE(QObject::connect(&e, SIGNAL(valueChanged(int)), &r, SLOT(onValue(int)),
                                  Qt::UniqueConnection));
    // Disconnecting everything of a receiver.
    EXPECT_TRUE(e.disconnect(&r));
    e.fireValue(4);
    // The count stays at the one call from the start of the test, so the 4 reached no slot.
    EXPECT_EQ(1u, r.calls.size());
}

// Each block sets up its connections in the order that leaves a later one pending when the
// deletion happens, because that pending entry is what the emission has to get past.
TEST(ObjectModel, DeletionDuringEmissionIsSafe)
{
    {
        // The receiver deletes itself; the emission goes on to the next one.
        Emitter e;
        Receiver *first = new Receiver;
        Receiver second;
        QObject::connect(&e, SIGNAL(valueChanged(int)), first, SLOT(onDeleteSelf()));
        // This second connection to the same receiver comes after the one that deletes it, so it
        // must be skipped while the one to second is still served.
        QObject::connect(&e, SIGNAL(valueChanged(int)), first, SLOT(onValue(int)));
        QObject::connect(&e, SIGNAL(valueChanged(int)), &second, SLOT(onValue(int)));
        e.fireValue(9);
        EXPECT_EQ(std::vector<std::string>{"onValue(9)"}, second.calls);
        e.fireValue(10); // no dangling connection left
        EXPECT_EQ(2u, second.calls.size());
    }
    {
        // A slot deletes a later receiver: that one is not called.
        Emitter e;
        Receiver killer;
        killer.victim = new Receiver;
        // onDeleteVictim() sets killer.victim to null itself, so only a separate guard can tell
        // that the object really died.
        QPointer<Receiver> victim(killer.victim);
        QObject::connect(&e, SIGNAL(valueChanged(int)), &killer, SLOT(onDeleteVictim()));
        QObject::connect(&e, SIGNAL(valueChanged(int)), killer.victim, SLOT(onValue(int)));
        e.fireValue(1);
        EXPECT_TRUE(victim.isNull());
    }
    {
        // A slot deletes the sender: the emission stops there.
        Emitter *e = new Emitter;
        Receiver r, later;
        QObject::connect(e, SIGNAL(valueChanged(int)), &r, SLOT(onDeleteSender()));
        QObject::connect(e, SIGNAL(valueChanged(int)), &later, SLOT(onValue(int)));
        e->fireValue(1);
        EXPECT_TRUE(later.calls.empty());
    }
}

// Each Tracked flag tells whether its object died, which could not be asked of the object itself
// after the delete.
TEST(ObjectModel, ParentOwnsAndDeletesChildren)
{
    bool childDied = false, grandDied = false, movedDied = false;
    QObject *root = new QObject;
    Tracked *child = new Tracked(&childDied, root);
    // No variable keeps the grandchild. It belongs to child alone and must go when root takes
    // child with it.
    new Tracked(&grandDied, child);
    Tracked *moved = new Tracked(&movedDied, root);
    // Declared after the flags and so destroyed before them: moved dies with other at the end of
    // the test and can still write movedDied.
    QObject other;
    // Changing the parent also takes moved out of root's list, which is why deleting root leaves
    // it alive.
    moved->setParent(&other);
    child->setObjectName(QString::fromLatin1("child"));

    // A fatal check, because at(0) on the next line needs an element to be there.
    ASSERT_EQ(1, root->children().size());
    EXPECT_EQ(child, root->children().at(0));
    EXPECT_EQ(QString::fromLatin1("child"), child->objectName());
    EXPECT_EQ(&other, moved->parent());

    delete root;
    EXPECT_TRUE(childDied);
    EXPECT_TRUE(grandDied);
    EXPECT_FALSE(movedDied);

    // A child deleted first leaves its parent's list.
    Tracked *early = new Tracked(&childDied, &other);
    // childDied is already true and only serves the constructor here. The proof lies in other's
    // list, which must hold moved and nothing else.
    delete early;
    ASSERT_EQ(1, other.children().size());
    EXPECT_EQ(moved, other.children().at(0));
}

// A guard can come to watch an object by construction, by copy or by assignment, and each of these
// has to be cleared when the object dies.
TEST(ObjectModel, QPointerTurnsNullWhenTheObjectDies)
{
    QObject *parent = new QObject;
    QObject *child = new QObject(parent);
    QPointer<QObject> p(child);
    QPointer<QObject> copy(p);
    QPointer<QObject> reassigned;
    reassigned = child;
    QPointer<QObject> moved(child);
    QObject other;
    // Pointing the guard elsewhere must end its watch on child, or the deletion below would clear
    // it although other is still alive.
    moved = &other; // no longer guards child

    EXPECT_EQ(child, p.data());
    delete parent; // deletes child through ownership
    EXPECT_TRUE(p.isNull());
    EXPECT_TRUE(copy.isNull());
    EXPECT_TRUE(reassigned.isNull());
    EXPECT_EQ(&other, moved.data());

    // destroyed() is emitted with the dying object.
    Emitter *e = new Emitter;
    Receiver r;
    // destroyed() is sent from the QObject destructor, so the receiver must still exist when e is
    // deleted.
    ASSERT_TRUE(QObject::connect(e, SIGNAL(destroyed()), &r, SLOT(onNothing())));
    delete e;
    EXPECT_EQ(std::vector<std::string>{"onNothing()"}, r.calls);
}

// With two bases one object has two addresses, and a cast by class name has to return the one that
// belongs to the named base.
TEST(ObjectModel, MetacastAnswersEverySecondaryBase)
{
    DualHandler *h = new DualHandler;
    QObject *asObject = h;
    QWSKeyboardHandler *asHandler = h;
    // The handler part lies behind the QObject part.
    ASSERT_NE(static_cast<void *>(asObject), static_cast<void *>(asHandler));

    EXPECT_EQ(static_cast<void *>(h), asObject->qt_metacast("objtest::DualHandler"));
    // The result is a void pointer, which the compiler can't adjust any more. qt_metacast must
    // therefore add the offset of the handler part itself, or the caller would use the QObject
    // part as a handler.
    EXPECT_EQ(static_cast<void *>(asHandler), asObject->qt_metacast("QWSKeyboardHandler"));
    EXPECT_EQ(static_cast<void *>(asObject), asObject->qt_metacast("QObject"));
    EXPECT_EQ(nullptr, asObject->qt_metacast("QSocketNotifier"));
    EXPECT_EQ(nullptr, asObject->qt_metacast(nullptr));

    EXPECT_EQ(h, qobject_cast<DualHandler *>(asObject));
    EXPECT_EQ(nullptr, qobject_cast<Emitter *>(asObject));
    EXPECT_TRUE(asObject->inherits("QObject"));
    EXPECT_STREQ("objtest::DualHandler", asObject->metaObject()->className());
    // The chain of meta-objects follows the QObject base only, so the handler base is known to
    // qt_metacast but does not appear here.
    EXPECT_EQ(&QObject::staticMetaObject, h->metaObject()->superClass());

    // The private slot is reachable by name, and invoking it by index works.
    int idx = h->metaObject()->indexOfSlot("readKbdData()");
    // Methods below methodOffset() are inherited ones. An index at or above it shows that the slot
    // was found in DualHandler's own table.
    ASSERT_GE(idx, h->metaObject()->methodOffset());
    EXPECT_TRUE(QMetaObject::invokeMethod(h, "readKbdData"));
    EXPECT_EQ(1, h->reads);

    // Deleting through the handler base runs the whole destructor.
    delete asHandler;
}

TEST(ObjectModel, NotifierDrivesAPrivateSlotAndDeferredDeletion)
{
    // QCoreApplication keeps a reference to argc, so the arguments are declared before app and
    // outlive it.
    int argc = 1;
    char arg0[] = "objectmodel_test";
    char *argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);

    int p[2];
    ASSERT_EQ(0, pipe(p));
    DualHandler *h = new DualHandler;
    QPointer<QObject> guard(h);
    // With h as parent the notifier is deleted together with it.
    QSocketNotifier *n = new QSocketNotifier(p[0], QSocketNotifier::Read, h);
    ASSERT_TRUE(QObject::connect(n, SIGNAL(activated(int)), h, SLOT(readKbdData())));

    ASSERT_EQ(1, write(p[1], "x", 1));
    // readKbdData() only counts and leaves the byte in the pipe, so each pass reports the
    // descriptor again: reads is 1 after the first pass and 2 after the second.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(2, h->reads); // level-triggered: data still pending

    n->setEnabled(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(2, h->reads);
    EXPECT_FALSE(n->isEnabled());
    EXPECT_EQ(p[0], n->socket());

    // deleteLater() only posts a request. The object lives on until events are processed, which
    // the two guard checks around the next pass show.
    h->deleteLater();
    EXPECT_FALSE(guard.isNull());
    QCoreApplication::processEvents();
    EXPECT_TRUE(guard.isNull()); // and its notifier went with it
    // The pipe is closed only after the notifier is gone, so no closed descriptor is still being
    // watched.
    close(p[0]);
    close(p[1]);
}

} // namespace
