#ifndef QSIZE_H
#define QSIZE_H

#include "qglobal.h"

// A width and a height in integers; (-1, -1) when invalid.
class Q_CORE_EXPORT QSize
{
public:
    inline QSize() : wd(-1), ht(-1) {}
    inline QSize(int w, int h) : wd(w), ht(h) {}

    inline int width() const { return wd; }
    inline int height() const { return ht; }

    friend inline bool operator==(const QSize &a, const QSize &b)
    {
        return a.wd == b.wd && a.ht == b.ht;
    }

private:
    int wd;
    int ht;
};

#endif
