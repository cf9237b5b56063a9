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

// The state held is the one before the event; for a Shift, Control, Alt or
// Meta key the key's own bit is turned around, so that its own press and
// release show the state after them. Mode_switch and unknown keys keep it.
Qt::KeyboardModifiers QKeyEvent::modifiers() const
{
    const Qt::KeyboardModifiers held = QInputEvent::modifiers();
    switch (k) {
    case Qt::Key_Shift: return held ^ Qt::ShiftModifier;
    case Qt::Key_Control: return held ^ Qt::ControlModifier;
    case Qt::Key_Alt: return held ^ Qt::AltModifier;
    case Qt::Key_Meta: return held ^ Qt::MetaModifier;
    default: return held;
    }
}
