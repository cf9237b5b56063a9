// Input events of the GUI library.

#include "qevent.h"

// Keeps the modifiers in the input-event base, so a key event adds just its own text, key code,
// repeat count and auto-repeat flag.
QInputEvent::QInputEvent(Type type, Qt::KeyboardModifiers modifiers)
    : QEvent(type), modState(modifiers)
{
}

QInputEvent::~QInputEvent() {}

QKeyEvent::QKeyEvent(Type type, int key, Qt::KeyboardModifiers modifiers, const QString &text,
                     bool autorep, ushort count)
    : QInputEvent(type, modifiers), txt(text), k(key), c(count), autor(autorep)
{
}

QKeyEvent::~QKeyEvent() {}

Qt::KeyboardModifiers QKeyEvent::modifiers() const
{
    return QInputEvent::modifiers();
}
