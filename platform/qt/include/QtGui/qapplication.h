#ifndef QAPPLICATION_H
#define QAPPLICATION_H

#include <QtCore/qcoreapplication.h>
#include <QtCore/qnamespace.h>

// The application object of a Qt for Embedded Linux program. Made as
// GuiServer (or with the "-qws" argument) it is also the window-system
// server: it creates the QWSServer that qwsServer then points to.
class QWidget;

class Q_GUI_EXPORT QApplication : public QCoreApplication
{
    Q_OBJECT

public:
    enum Type { Tty, GuiClient, GuiServer };

    QApplication(int &argc, char **argv, Type);
    virtual ~QApplication();

    // The widget that has the keyboard focus, or 0.
    static QWidget *focusWidget();
    // The modifiers of the last key event delivered to a widget.
    static Qt::KeyboardModifiers keyboardModifiers();

    static int exec();

private:
    QApplication(const QApplication &);
    QApplication &operator=(const QApplication &);

    void init(Type);
};

#endif
