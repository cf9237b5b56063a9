#ifndef QEVENT_H
#define QEVENT_H

#include <QtCore/qcoreevent.h>
#include <QtCore/qnamespace.h>
#include <QtCore/qstring.h>

// An event that comes with the keyboard modifiers held for it.
class Q_GUI_EXPORT QInputEvent : public QEvent
{
public:
    QInputEvent(Type type, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    ~QInputEvent();
    inline Qt::KeyboardModifiers modifiers() const { return modState; }

protected:
    Qt::KeyboardModifiers modState;
};

// A key pressed or released, as the focus widget receives it: its Qt key,
// the modifiers held, the text it produces and whether it is an
// auto-repeat of a held key.
class Q_GUI_EXPORT QKeyEvent : public QInputEvent
{
public:
    QKeyEvent(Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text = QString(),
              bool autorep = false, ushort count = 1);
    ~QKeyEvent();

    int key() const { return k; }
    Qt::KeyboardModifiers modifiers() const;
    inline QString text() const { return txt; }
    inline bool isAutoRepeat() const { return autor; }
    inline int count() const { return int(c); }

protected:
    QString txt;
    int k;
    ushort c;
    uint autor : 1;
};

#endif
