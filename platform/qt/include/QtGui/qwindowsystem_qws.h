#ifndef QWINDOWSYSTEM_QWS_H
#define QWINDOWSYSTEM_QWS_H

#include <QtCore/qobject.h>
#include <QtCore/qnamespace.h>
#include <QtCore/qpoint.h>
#include <QtGui/qbrush.h>

class QWSKeyboardHandler;
class QWSMouseHandler;

// The window-system server of a Qt for Embedded Linux process. It owns
// the keyboard and mouse handlers given to it, runs key events through
// the keyboard filters and keeps the screen's background brush and the
// cursor's visibility.
class Q_GUI_EXPORT QWSServer : public QObject
{
    Q_OBJECT

public:
    explicit QWSServer(int flags = 0, QObject *parent = 0);
    ~QWSServer();

    enum ServerFlags { DisableKeyboard = 0x01, DisableMouse = 0x02 };

    // A global filter of the key events, before they go to the clients.
    class KeyboardFilter
    {
    public:
        virtual ~KeyboardFilter() {}
        virtual bool filter(int unicode, int keycode, int modifiers, bool isPress,
                            bool autoRepeat) = 0;
    };

    // Filters run newest first; one that returns true ends the event.
    // The server owns an added filter until removeKeyboardFilter(), which
    // removes and deletes the newest one.
    static void addKeyboardFilter(KeyboardFilter *f);
    static void removeKeyboardFilter();

    static void processKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                                bool isPress, bool autoRepeat);
    static void sendKeyEvent(int unicode, int keycode, Qt::KeyboardModifiers modifiers,
                             bool isPress, bool autoRepeat);

    static void sendMouseEvent(const QPoint &pos, int state, int wheel = 0);

    // The primary handlers; the server deletes its handlers when it is
    // destroyed (closeMouse(), closeKeyboard()).
    static QWSMouseHandler *mouseHandler();
    static void setMouseHandler(QWSMouseHandler *);
    static QWSKeyboardHandler *keyboardHandler();
    static void setKeyboardHandler(QWSKeyboardHandler *kh);

    static void setBackground(const QBrush &);
    const QBrush &backgroundBrush() const;

    static void setCursorVisible(bool);
    static bool isCursorVisible();

    void closeMouse();
    void openKeyboard();
    void closeKeyboard();

private:
    QWSServer(const QWSServer &);
    QWSServer &operator=(const QWSServer &);
};

extern Q_GUI_EXPORT QWSServer *qwsServer;

#endif
