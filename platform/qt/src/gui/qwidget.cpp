// Widgets as far as key input goes, and the client side of the key events
// that the server sends.

#include "qwidget.h"
#include "qapplication.h"
#include "qevent.h"
#include "qkeydelivery_p.h"

#include <QtCore/qcoreapplication.h>

namespace {

QWidget *focus = 0;
Qt::KeyboardModifiers keyboardState = Qt::NoModifier; // of the last key event delivered

} // namespace

// A window starts hidden; a child starts ready to show with its window.
QWidget::QWidget(QWidget *parent) : QObject(parent), shown(parent != 0) {}

QWidget::~QWidget()
{
    if (focus == this)
        focus = 0;
}

QWidget *QWidget::parentWidget() const
{
    return static_cast<QWidget *>(parent());
}

bool QWidget::isVisible() const
{
    const QWidget *p = parentWidget();
    return shown && (!p || p->isVisible());
}

void QWidget::setVisible(bool v)
{
    shown = v;
    if (!v && focus == this)
        focus = 0;
}

void QWidget::setFocus()
{
    focus = this;
}

void QWidget::activateWindow() {}

bool QWidget::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
        keyPressEvent(static_cast<QKeyEvent *>(e));
        return true;
    case QEvent::KeyRelease:
        keyReleaseEvent(static_cast<QKeyEvent *>(e));
        return true;
    default:
        return QObject::event(e);
    }
}

void QWidget::keyPressEvent(QKeyEvent *e)
{
    e->ignore();
}

void QWidget::keyReleaseEvent(QKeyEvent *e)
{
    e->ignore();
}

QWidget *QApplication::focusWidget()
{
    return focus;
}

Qt::KeyboardModifiers QApplication::keyboardModifiers()
{
    return keyboardState;
}

// Qt 4.8's client takes the keyboard state as the state *before* each key
// event, while QWS sends the state *after* it: every key event reaches the
// widget with the modifiers of the key event before it. Only a keyboard
// handler that sends events for the modifier keys themselves keeps the
// two in step. The application's keyboard state is what the event shows
// (QKeyEvent::modifiers()); its count is the length of its text.
void qt_deliverKeyToClient(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                           bool isPress, bool autoRepeat)
{
    static Qt::KeyboardModifiers stateBefore = Qt::NoModifier;
    QWidget *w = focus;
    if (!w || !w->isVisible())
        return; // no client window has the focus: nobody receives it
    const Qt::KeyboardModifiers state = stateBefore;
    stateBefore = modifiers;

    const QString text = unicode == 0xFFFF ? QString() : QString(QChar(ushort(unicode)));
    QKeyEvent e(isPress ? QEvent::KeyPress : QEvent::KeyRelease, keycode, state, text,
                autoRepeat, ushort(text.size()));
    keyboardState = e.modifiers();
    // Ignored, it goes on to the parent widgets.
    for (; w; w = w->parentWidget()) {
        e.accept();
        QCoreApplication::sendEvent(w, &e);
        if (e.isAccepted())
            break;
    }
}
