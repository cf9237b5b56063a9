#ifndef QPOINT_H
#define QPOINT_H

#include "qglobal.h"

// A point on the screen in integer coordinates.
class Q_CORE_EXPORT QPoint
{
public:
    inline QPoint() : xp(0), yp(0) {}
    inline QPoint(int xpos, int ypos) : xp(xpos), yp(ypos) {}

    inline int x() const { return xp; }
    inline int y() const { return yp; }

    friend inline bool operator==(const QPoint &a, const QPoint &b)
    {
        return a.xp == b.xp && a.yp == b.yp;
    }

private:
    int xp;
    int yp;
};

#endif
