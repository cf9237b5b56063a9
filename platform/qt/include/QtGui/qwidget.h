#ifndef QWIDGET_H
#define QWIDGET_H

#include <QtCore/qobject.h>

class QKeyEvent;

// A widget of a Qt for Embedded Linux client, as far as key input goes:
// shown, it can take the keyboard focus, and the focus widget receives the
// key events that the window-system server sends to its client.
class Q_GUI_EXPORT QWidget : public QObject
{
    Q_OBJECT

public:
    explicit QWidget(QWidget *parent = 0);
    ~QWidget();

    QWidget *parentWidget() const;

    // A window once shown; a child widget with its window unless hidden.
    bool isVisible() const;
    void setVisible(bool visible);
    inline void show() { setVisible(true); }
    inline void hide() { setVisible(false); }

    void setFocus();
    void activateWindow();

protected:
    bool event(QEvent *);
    virtual void keyPressEvent(QKeyEvent *);
    virtual void keyReleaseEvent(QKeyEvent *);

private:
    QWidget(const QWidget &);
    QWidget &operator=(const QWidget &);

    bool shown;
};

#endif
