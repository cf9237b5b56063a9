// Brushes: a fill style and, for textures, an image.

#include "qbrush.h"

// Keeps a fill style together with an image; the image constructor sets the texture pattern
// itself, and textureImage() returns a null image under other styles.
QBrush::QBrush() : bstyle(Qt::NoBrush) {}

QBrush::QBrush(Qt::BrushStyle style) : bstyle(style) {}

QBrush::QBrush(const QImage &image) : bstyle(Qt::TexturePattern), texture(image) {}

QBrush::QBrush(const QBrush &brush) : bstyle(brush.bstyle), texture(brush.texture) {}

QBrush::~QBrush() {}

QBrush &QBrush::operator=(const QBrush &brush)
{
    bstyle = brush.bstyle;
    texture = brush.texture;
    return *this;
}

QImage QBrush::textureImage() const
{
    return bstyle == Qt::TexturePattern ? texture : QImage();
}

