// Brushes: a fill style and, for textures, an image.

#include "qbrush.h"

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

// A texture style without an image is refused and the old style stays; setTextureImage() is the
// way in, as it switches the style itself.
void QBrush::setStyle(Qt::BrushStyle style)
{
    if (style == Qt::TexturePattern && texture.isNull())
        return;
    bstyle = style;
}

QImage QBrush::textureImage() const
{
    // Changing to another style keeps the stored image, hidden here, so
    // setStyle(Qt::TexturePattern) can bring it back.
    return bstyle == Qt::TexturePattern ? texture : QImage();
}

void QBrush::setTextureImage(const QImage &image)
{
    texture = image;
    // A null image also clears the style, so this call leaves no texture brush without a picture.
    bstyle = image.isNull() ? Qt::NoBrush : Qt::TexturePattern;
}

bool QBrush::isOpaque() const
{
    return bstyle == Qt::SolidPattern ||
           (bstyle == Qt::TexturePattern && texture.format() != QImage::Format_ARGB32 &&
            texture.format() != QImage::Format_ARGB32_Premultiplied);
}

bool QBrush::operator==(const QBrush &b) const
{
    return bstyle == b.bstyle && texture == b.texture;
}
