#ifndef QIMAGE_H
#define QIMAGE_H

#include <QtCore/qglobal.h>
#include <QtCore/qsize.h>
#include <QtCore/qstring.h>
#include <QtGui/qrgb.h>

struct QImageData;

// A picture in memory, implicitly shared. load() reads JPEG files.
class Q_GUI_EXPORT QImage
{
public:
    enum Format {
        Format_Invalid,
        Format_Mono,
        Format_MonoLSB,
        Format_Indexed8,
        Format_RGB32,
        Format_ARGB32,
        Format_ARGB32_Premultiplied,
        Format_RGB16,
        Format_ARGB8565_Premultiplied,
        Format_RGB666,
        Format_ARGB6666_Premultiplied,
        Format_RGB555,
        Format_ARGB8555_Premultiplied,
        Format_RGB888,
        Format_RGB444,
        Format_ARGB4444_Premultiplied,
        NImageFormats
    };

    QImage();
    QImage(int width, int height, Format format);
    explicit QImage(const QString &fileName, const char *format = 0);
    QImage(const QImage &);
    ~QImage();

    QImage &operator=(const QImage &);

    bool isNull() const;

    bool operator==(const QImage &) const;
    bool operator!=(const QImage &) const;

    Format format() const;

    int width() const;
    int height() const;
    QSize size() const;

    int depth() const;
    int bytesPerLine() const;

    uchar *scanLine(int);
    const uchar *scanLine(int) const;

    bool valid(int x, int y) const;
    // 32-bit and 16-bit formats and RGB888; 0 for the others.
    QRgb pixel(int x, int y) const;
    void setPixel(int x, int y, uint index_or_rgb);
    void fill(uint pixel);

    // Reads a JPEG file; format is null (found from the contents) or
    // "JPG"/"JPEG". On failure the image is left unchanged.
    bool load(const QString &fileName, const char *format = 0);
    bool loadFromData(const uchar *buf, int len, const char *format = 0);

private:
    void detach();

    QImageData *d;
};

#endif
