#ifndef QBRUSH_H
#define QBRUSH_H

#include <QtCore/qnamespace.h>
#include <QtGui/qimage.h>

// How an area is filled: a style and, for TexturePattern, an image.
class Q_GUI_EXPORT QBrush
{
public:
    QBrush();
    QBrush(Qt::BrushStyle style);
    QBrush(const QImage &image);
    QBrush(const QBrush &brush);
    ~QBrush();
    QBrush &operator=(const QBrush &brush);

    inline Qt::BrushStyle style() const { return bstyle; }

    QImage textureImage() const;

private:
    Qt::BrushStyle bstyle;
    QImage texture;
};

#endif
