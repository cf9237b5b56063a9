#ifndef QRGB_H
#define QRGB_H

#include <QtCore/qglobal.h>

// A pixel as 0xAARRGGBB.
typedef unsigned int QRgb;

const QRgb RGB_MASK = 0x00ffffff;

inline int qRed(QRgb rgb) { return ((rgb >> 16) & 0xff); }
inline int qGreen(QRgb rgb) { return ((rgb >> 8) & 0xff); }
inline int qBlue(QRgb rgb) { return (rgb & 0xff); }

inline QRgb qRgb(int r, int g, int b)
{
    return (0xffu << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff);
}

#endif
