// Q_OBJECT classes for the object-model tests (run through moc).
#ifndef OBJECTMODEL_TYPES_H
#define OBJECTMODEL_TYPES_H

#include <QObject>
#include <QString>
#include <QWSKeyboardHandler>

#include <string>
#include <vector>

namespace objtest {

class Emitter : public QObject
{
    Q_OBJECT
public:
    explicit Emitter(QObject *parent = 0) : QObject(parent) {}
    void fireValue(int v) { emit valueChanged(v); }
    void fireText(const QString &t) { emit textChanged(t); }
    void firePair(int a) { emit pair(a); }
    void firePair(int a, int b) { emit pair(a, b); }

signals:
    void valueChanged(int value);
    void textChanged(const QString &text);
    // For the default argument moc also registers the shorter form pair(int), so a connection can
    // name either signature.
    void pair(int a, int b = 7);
    // There is no fire method for this one. It is emitted when another signal is connected to it.
    void relayed(int);
};

// Every slot that returns nothing goes through record(), so calls holds the slots' names and
// arguments in the order in which they ran.
class Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(QObject *parent = 0) : QObject(parent), lastSender(0) {}
    std::vector<std::string> calls;
    QObject *lastSender;
    Receiver *victim = nullptr; // deleted by onDeleteVictim()

public slots:
    void onValue(int v) { record("onValue(" + std::to_string(v) + ")"); }
    void onText(QString t) { record("onText(" + std::string(t.toLatin1().constData()) + ")"); }
    void onPair(int a, int b)
    {
        record("onPair(" + std::to_string(a) + "," + std::to_string(b) + ")");
    }
    void onNothing() { record("onNothing()"); }
    // Recording comes first because calls is a member and is gone after the delete.
    void onDeleteSelf() { record("onDeleteSelf()"); delete this; }
    void onDeleteSender() { record("onDeleteSender()"); delete sender(); }
    // Setting the pointer to null makes a second call harmless, as deleting null does nothing.
    void onDeleteVictim() { record("onDeleteVictim()"); delete victim; victim = nullptr; }
    int answer(int x) { return x * 2; }

private:
    void record(const std::string &s)
    {
        calls.push_back(s);
        // sender() is known only while a signal is running the slot. A slot called directly would
        // store null here.
        lastSender = sender();
    }
};

// Shaped like a QWS keyboard driver: a QObject with the handler as its
// second base and one private slot.
class DualHandler : public QObject, public QWSKeyboardHandler
{
    Q_OBJECT
public:
    DualHandler() : QObject(), QWSKeyboardHandler(), reads(0) {}
    int reads;

private slots:
    // Only counts the call and reads nothing, so input waiting on a descriptor stays pending.
    void readKbdData() { ++reads; }
};

} // namespace objtest

#endif
