/*
 * Keeps two ints and does component-wise arithmetic on them. The compound operators change the
 * point in place and return it, so they can be chained, while the binary ones build a new point
 * and leave their operands alone. Sums and products are plain int, so the caller has to keep them
 * within int range.
 */
#ifndef QPOINT_H
#define QPOINT_H

#include "qglobal.h"

// A point on the screen in integer coordinates.
class Q_CORE_EXPORT QPoint
{
public:
    inline QPoint() : xp(0), yp(0) {}
    inline QPoint(int xpos, int ypos) : xp(xpos), yp(ypos) {}

    inline bool isNull() const { return xp == 0 && yp == 0; }

    inline int x() const { return xp; }
    inline int y() const { return yp; }
    inline void setX(int x) { xp = x; }
    inline void setY(int y) { yp = y; }

    // Adds the distances along both axes, without a square root: QPoint(3, -4) gives 3 + 4 = 7.
    inline int manhattanLength() const { return qAbs(xp) + qAbs(yp); }

    // Gives write access to the stored coordinate, so p.rx() += 5 moves p itself.
    inline int &rx() { return xp; }
    inline int &ry() { return yp; }

    inline QPoint &operator+=(const QPoint &p)
    {
        xp += p.xp;
        yp += p.yp;
        return *this;
    }
    inline QPoint &operator-=(const QPoint &p)
    {
        xp -= p.xp;
        yp -= p.yp;
        return *this;
    }
    inline QPoint &operator*=(int c)
    {
        xp *= c;
        yp *= c;
        return *this;
    }
    // Integer division drops the fraction: (7, 5) divided by 2 becomes (3, 2). c must not be 0.
    inline QPoint &operator/=(int c)
    {
        xp /= c;
        yp /= c;
        return *this;
    }

    friend inline bool operator==(const QPoint &a, const QPoint &b)
    {
        return a.xp == b.xp && a.yp == b.yp;
    }
    friend inline bool operator!=(const QPoint &a, const QPoint &b)
    {
        return a.xp != b.xp || a.yp != b.yp;
    }
    friend inline const QPoint operator+(const QPoint &a, const QPoint &b)
    {
        return QPoint(a.xp + b.xp, a.yp + b.yp);
    }
    friend inline const QPoint operator-(const QPoint &a, const QPoint &b)
    {
        return QPoint(a.xp - b.xp, a.yp - b.yp);
    }
    friend inline const QPoint operator-(const QPoint &p) { return QPoint(-p.xp, -p.yp); }
    friend inline const QPoint operator*(const QPoint &p, int c)
    {
        return QPoint(p.xp * c, p.yp * c);
    }
    friend inline const QPoint operator*(int c, const QPoint &p)
    {
        return QPoint(p.xp * c, p.yp * c);
    }

private:
    int xp;
    int yp;
};

#endif
