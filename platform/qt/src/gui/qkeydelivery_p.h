#ifndef QKEYDELIVERY_P_H
#define QKEYDELIVERY_P_H

#include <QtCore/qnamespace.h>

// The client side of a key event that the server sends to its focus client
// (this process: the server is also a client): a QKeyEvent for the focus
// widget, with Qt 4.8's modifier rule.
void qt_deliverKeyToClient(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                           bool isPress, bool autoRepeat);

#endif
