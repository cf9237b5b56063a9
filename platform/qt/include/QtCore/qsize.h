/*
 * Holds a width and height pair whose three state tests differ. A default size is invalid and
 * empty but not null, because null means exactly 0 by 0.
 */
#ifndef QSIZE_H
#define QSIZE_H

#include "qglobal.h"

// A width and a height in integers; (-1, -1) when invalid.
class Q_CORE_EXPORT QSize
{
public:
    inline QSize() : wd(-1), ht(-1) {}
    inline QSize(int w, int h) : wd(w), ht(h) {}

    inline bool isNull() const { return wd == 0 && ht == 0; }
    // An area without pixels: QSize(0, 5) is empty, yet valid and not null, and QSize(-1, 5) is
    // empty and invalid.
    inline bool isEmpty() const { return wd < 1 || ht < 1; }
    inline bool isValid() const { return wd >= 0 && ht >= 0; }

    inline int width() const { return wd; }
    inline int height() const { return ht; }
    inline void setWidth(int w) { wd = w; }
    inline void setHeight(int h) { ht = h; }
    inline void transpose()
    {
        int t = wd;
        wd = ht;
        ht = t;
    }
    inline int &rwidth() { return wd; }
    inline int &rheight() { return ht; }

    friend inline bool operator==(const QSize &a, const QSize &b)
    {
        return a.wd == b.wd && a.ht == b.ht;
    }
    friend inline bool operator!=(const QSize &a, const QSize &b)
    {
        return a.wd != b.wd || a.ht != b.ht;
    }

private:
    int wd;
    int ht;
};

#endif
