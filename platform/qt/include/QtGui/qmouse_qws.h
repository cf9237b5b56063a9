#ifndef QMOUSE_QWS_H
#define QMOUSE_QWS_H

#include <QtCore/qglobal.h>
#include <QtCore/qpoint.h>
#include <QtCore/qstring.h>

class Q_GUI_EXPORT QWSPointerCalibrationData
{
public:
    enum Location { TopLeft = 0, BottomLeft = 1, BottomRight = 2, TopRight = 3, Center = 4,
                    LastLocation = Center };
    QPoint devPoints[5];
    QPoint screenPoints[5];
};

// Base of the mouse drivers of the QWS server. pos() is the server's
// pointer position, which starts at the centre of the screen;
// mouseChanged() moves it and reports the event to the server.
class Q_GUI_EXPORT QWSMouseHandler
{
public:
    explicit QWSMouseHandler(const QString &driver = QString(), const QString &device = QString());
    virtual ~QWSMouseHandler();

    virtual void clearCalibration() {}
    virtual void calibrate(const QWSPointerCalibrationData *) {}
    virtual void getCalibration(QWSPointerCalibrationData *) const {}

    virtual void resume() = 0;
    virtual void suspend() = 0;

    void mouseChanged(const QPoint &pos, int bstate, int wheel = 0);
    const QPoint &pos() const { return mousePos; }

protected:
    QPoint &mousePos;

private:
    QWSMouseHandler(const QWSMouseHandler &);
    QWSMouseHandler &operator=(const QWSMouseHandler &);
};

#endif
