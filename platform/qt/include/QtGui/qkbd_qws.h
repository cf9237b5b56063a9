#ifndef QKBD_QWS_H
#define QKBD_QWS_H

#include <QtCore/qglobal.h>
#include <QtCore/qnamespace.h>
#include <QtCore/qstring.h>

// Base of the keyboard drivers of the QWS server. A driver reads its
// device and passes each key event to processKeyEvent(), which hands it
// to the server.
class Q_GUI_EXPORT QWSKeyboardHandler
{
public:
    QWSKeyboardHandler();
    virtual ~QWSKeyboardHandler();

    virtual void processKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                                 bool isPress, bool autoRepeat);

private:
    QWSKeyboardHandler(const QWSKeyboardHandler &);
    QWSKeyboardHandler &operator=(const QWSKeyboardHandler &);
};

#endif
