// Images in memory and the JPEG reader behind QImage::load().

#include "qimage.h"

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#if __has_include(<jpeglib.h>)
// Keeps pixels in a reference-counted block that image copies share until one of them is written
// to. create() makes the blocks, the copy operations and release() keep the count, and detach()
// gives a writer its own block first. Loading runs from load() through loadFromData() to
// decodeJpeg(), which builds a complete 32-bit block before the old one is let go. Without the
// JPEG library the same path ends in a decoder that returns null.
#define PANEL_HAVE_JPEG 1
extern "C" {
#include <jpeglib.h>
}
#endif

// A new block starts with a count of one, which belongs to whoever made it; storing the pointer in
// an image takes over that count without raising it.
struct QImageData
{
    std::atomic<int> ref{1};
    int width = 0;
    int height = 0;
    QImage::Format format = QImage::Format_Invalid;
    int depth = 0;
    int bytesPerLine = 0;
    std::vector<uchar> bits;
};

namespace {

// Gives the bits a pixel occupies in memory, not the bits that carry colour: RGB555 uses 15 but is
// stored in 16. Zero marks a format without storage, which create() refuses.
int depthOf(QImage::Format f)
{
    switch (f) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return 1;
    case QImage::Format_Indexed8:
        return 8;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return 32;
    case QImage::Format_RGB16:
    case QImage::Format_RGB555:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied:
        return 16;
    case QImage::Format_ARGB8565_Premultiplied:
    case QImage::Format_RGB666:
    case QImage::Format_ARGB6666_Premultiplied:
    case QImage::Format_ARGB8555_Premultiplied:
    case QImage::Format_RGB888:
        return 24;
    default:
        return 0;
    }
}

// Returns a zero-filled block, or null for an empty size or unknown format, so the caller has to
// test the result.
QImageData *create(int w, int h, QImage::Format f)
{
    int depth = depthOf(f);
    if (w <= 0 || h <= 0 || depth == 0)
        return 0;
    // Rows are padded to 32 bits; refuse sizes whose byte count overflows.
    long long bpl = ((static_cast<long long>(w) * depth + 31) / 32) * 4;
    // Dividing instead of multiplying keeps the check itself from overflowing. Three pixels of 24
    // bits need 72 bits, so (72 + 31) / 32 gives 3 words or 12 bytes a row. Passing this test also
    // means that the row offsets computed later in int fit.
    if (bpl > 0x7fffffff / h)
        return 0;
    QImageData *d = new QImageData;
    d->width = w;
    d->height = h;
    d->format = f;
    d->depth = depth;
    d->bytesPerLine = static_cast<int>(bpl);
    d->bits.assign(static_cast<size_t>(bpl) * h, 0);
    return d;
}

void release(QImageData *d)
{
    // The atomic decrement hands zero to exactly one holder, so the block is deleted once even
    // when the last copies go in different threads.
    if (d && --d->ref == 0)
        delete d;
}

// A null or empty name means that the caller leaves the format open, which counts as a match;
// other names are compared without regard to case.
bool isJpegName(const char *format)
{
    if (!format)
        return true;
    char low[8] = {0};
    size_t n = std::strlen(format);
    if (n == 0)
        return true;
    // The buffer must keep its final zero for strcmp, so seven characters are the most it takes;
    // "jpeg2000" has eight and is turned down here.
    if (n >= sizeof low)
        return false;
    for (size_t i = 0; i < n; ++i)
        low[i] = static_cast<char>(format[i] >= 'A' && format[i] <= 'Z' ? format[i] + 32 : format[i]);
    return std::strcmp(low, "jpg") == 0 || std::strcmp(low, "jpeg") == 0;
}

#ifdef PANEL_HAVE_JPEG

struct ErrorManager
{
    // Has to stay the first member: the error exit gets a pointer to this part and casts it back
    // to the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// jump takes control back to the setjmp in decodeJpeg() instead.
extern "C" void panelJpegErrorExit(j_common_ptr cinfo)
{
    ErrorManager *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints to stderr, so that damaged images produce no output.
extern "C" void panelJpegOutputMessage(j_common_ptr) {}

// Source manager over a buffer in memory; at its end it supplies an end
// marker, so that a cut-off file decodes as far as it goes.
struct MemorySource
{
    jpeg_source_mgr pub;
    const JOCTET *data;
    size_t size;
    JOCTET eoi[2];
};

// Nothing to do, because decodeJpeg() sets the read pointer and byte count before decoding starts.
extern "C" void panelInitSource(j_decompress_ptr) {}

// Called when the buffer is used up. The two marker bytes sit in the source struct, so they
// outlive this call, and returning TRUE means the decoder never suspends to wait for more data.
extern "C" boolean panelFillInputBuffer(j_decompress_ptr cinfo)
{
    MemorySource *src = reinterpret_cast<MemorySource *>(cinfo->src);
    src->eoi[0] = 0xFF;
    src->eoi[1] = JPEG_EOI;
    src->pub.next_input_byte = src->eoi;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

extern "C" void panelSkipInputData(j_decompress_ptr cinfo, long num_bytes)
{
    if (num_bytes <= 0)
        return;
    jpeg_source_mgr *src = cinfo->src;
    // A skip may be longer than what is left. Each refill adds two marker bytes, so the loop still
    // ends: skipping 5 bytes with 2 left needs one refill, and the last 1 is taken after the
    // second.
    while (num_bytes > static_cast<long>(src->bytes_in_buffer)) {
        num_bytes -= static_cast<long>(src->bytes_in_buffer);
        src->fill_input_buffer(cinfo);
    }
    src->next_input_byte += num_bytes;
    src->bytes_in_buffer -= static_cast<size_t>(num_bytes);
}

extern "C" void panelTermSource(j_decompress_ptr) {}

// Decodes a JPEG image into Format_RGB32; null on error.
QImageData *decodeJpeg(const uchar *buf, size_t len)
{
    // The first two bytes must be the JPEG start marker; the length test comes first so that short
    // buffers are not read past their end.
    if (len < 3 || buf[0] != 0xFF || buf[1] != 0xD8)
        return 0;
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    MemorySource src;
    // Only plain data in this frame: the error exit jumps back into it.
    QImageData *volatile image = 0;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = panelJpegErrorExit;
    err.pub.output_message = panelJpegOutputMessage;
    // setjmp returns 0 when called directly and 1 when the error exit jumps here. The image
    // pointer is volatile because it changes after this point and must still hold its current
    // value then; deleting it while null does nothing.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete image;
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    std::memset(&src, 0, sizeof src);
    src.data = buf;
    src.size = len;
    src.pub.init_source = panelInitSource;
    src.pub.fill_input_buffer = panelFillInputBuffer;
    src.pub.skip_input_data = panelSkipInputData;
    src.pub.resync_to_restart = jpeg_resync_to_restart;
    src.pub.term_source = panelTermSource;
    src.pub.next_input_byte = buf;
    src.pub.bytes_in_buffer = len;
    cinfo.src = &src.pub;

    jpeg_read_header(&cinfo, TRUE);
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are requested as CMYK and
    // the loop below does the last step.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_RGB;
    // The output size and component count read below are settled by this call, and the output
    // colour space has to be chosen before it.
    jpeg_start_decompress(&cinfo);

    image = create(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                   QImage::Format_RGB32);
    if (!image) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    const int comps = cinfo.output_components;
    // The row buffer comes from the decoder's pool and goes with it.
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, cinfo.output_width * comps, 1);
    // The decoder advances output_scanline itself with each row read, so y has to be taken before
    // the call. As the source never suspends, each pass makes progress.
    while (cinfo.output_scanline < cinfo.output_height) {
        int y = static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, rows, 1);
        QRgb *out = reinterpret_cast<QRgb *>(image->bits.data() + y * image->bytesPerLine);
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
            const JSAMPLE *p = rows[0] + x * comps;
            if (comps == 1) {
                out[x] = qRgb(p[0], p[0], p[0]);
            } else if (comps == 4) {
                // Adobe writes CMYK inverted: the values are 255 - ink.
                int k = p[3];
                // With inverted values, colour and black multiply as shares of light: 200 with k =
                // 128 gives 200 * 128 / 255 = 100, and k = 0 gives black.
                out[x] = qRgb(p[0] * k / 255, p[1] * k / 255, p[2] * k / 255);
            } else {
                out[x] = qRgb(p[0], p[1], p[2]);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

#else

QImageData *decodeJpeg(const uchar *, size_t)
{
    return 0;
}

#endif

} // namespace

QImage::QImage() : d(0) {}

QImage::QImage(int width, int height, Format format) : d(create(width, height, format)) {}

// The pointer must be null before load() runs, since a successful load releases the block held so
// far. On failure the image stays null.
QImage::QImage(const QString &fileName, const char *format) : d(0)
{
    load(fileName, format);
}

QImage::QImage(const QImage &other) : d(other.d)
{
    if (d)
        ++d->ref;
}

QImage::~QImage()
{
    release(d);
}

QImage &QImage::operator=(const QImage &other)
{
    // Counting up before releasing makes self-assignment work: with a single holder the count goes
    // 1, 2, 1 instead of reaching zero and freeing the block about to be kept.
    if (other.d)
        ++other.d->ref;
    release(d);
    d = other.d;
    return *this;
}

// Has to run before pixels are written; otherwise the change would show in each image sharing the
// block. A sole holder keeps its block without copying.
void QImage::detach()
{
    if (d && d->ref.load() > 1) {
        QImageData *c = new QImageData;
        c->width = d->width;
        c->height = d->height;
        c->format = d->format;
        c->depth = d->depth;
        c->bytesPerLine = d->bytesPerLine;
        c->bits = d->bits;
        release(d);
        d = c;
    }
}

bool QImage::isNull() const
{
    return !d;
}

// Sharing a block settles equality at once. Otherwise the format counts as well as the raw bytes,
// so equal colours in two formats compare as different.
bool QImage::operator==(const QImage &o) const
{
    if (d == o.d)
        return true;
    if (!d || !o.d)
        return false;
    return d->width == o.d->width && d->height == o.d->height && d->format == o.d->format &&
           d->bits == o.d->bits;
}

bool QImage::operator!=(const QImage &o) const
{
    return !(*this == o);
}

QImage::Format QImage::format() const
{
    return d ? d->format : Format_Invalid;
}

int QImage::width() const
{
    return d ? d->width : 0;
}

int QImage::height() const
{
    return d ? d->height : 0;
}

QSize QImage::size() const
{
    return d ? QSize(d->width, d->height) : QSize(0, 0);
}

int QImage::depth() const
{
    return d ? d->depth : 0;
}

int QImage::bytesPerLine() const
{
    return d ? d->bytesPerLine : 0;
}

// Detaches first, so the row can be written without touching existing copies. The pointer belongs
// to the current block: a copy made afterwards shares it, and later writes through the old pointer
// show in both.
uchar *QImage::scanLine(int i)
{
    if (!d || i < 0 || i >= d->height)
        return 0;
    detach();
    return d->bits.data() + i * d->bytesPerLine;
}

// Reads the shared block without detaching, so calling it on a const image costs no copy.
const uchar *QImage::scanLine(int i) const
{
    if (!d || i < 0 || i >= d->height)
        return 0;
    return d->bits.data() + i * d->bytesPerLine;
}

bool QImage::valid(int x, int y) const
{
    return d && x >= 0 && x < d->width && y >= 0 && y < d->height;
}

QRgb QImage::pixel(int x, int y) const
{
    // A null image fails this test too, which is why the code below may use the block unchecked.
    if (!valid(x, y)) {
        qWarning("QImage::pixel: coordinate (%d,%d) out of range", x, y);
        return 12345;
    }
    const uchar *s = scanLine(y);
    switch (d->format) {
    case Format_RGB32:
        return 0xff000000u | reinterpret_cast<const QRgb *>(s)[x];
    case Format_ARGB32:
    case Format_ARGB32_Premultiplied:
        return reinterpret_cast<const QRgb *>(s)[x];
    case Format_RGB16: {
        ushort p = reinterpret_cast<const ushort *>(s)[x];
        int r = (p >> 11) & 0x1f, g = (p >> 5) & 0x3f, b = p & 0x1f;
        // The top bits are repeated below so that full intensity reaches 255: red 31 gives 248 | 7
        // = 255, and red 16 gives 128 | 4 = 132.
        return qRgb((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2));
    }
    case Format_RGB555: {
        ushort p = reinterpret_cast<const ushort *>(s)[x];
        int r = (p >> 10) & 0x1f, g = (p >> 5) & 0x1f, b = p & 0x1f;
        return qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
    }
    case Format_RGB888:
        return qRgb(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
    default:
        return 0;
    }
}

// The value is a colour for the direct-colour formats handled here but a table index for
// Format_Indexed8. Other formats are left unchanged.
void QImage::setPixel(int x, int y, uint v)
{
    if (!valid(x, y)) {
        qWarning("QImage::setPixel: coordinate (%d,%d) out of range", x, y);
        return;
    }
    uchar *s = scanLine(y);
    switch (d->format) {
    case Format_RGB32:
        reinterpret_cast<QRgb *>(s)[x] = 0xff000000u | v;
        break;
    case Format_ARGB32:
    case Format_ARGB32_Premultiplied:
        reinterpret_cast<QRgb *>(s)[x] = v;
        break;
    case Format_RGB16:
        // Drops the low bits that pixel() fills in again: red 132 is stored as 132 >> 3 = 16 and
        // read back as 132.
        reinterpret_cast<ushort *>(s)[x] = static_cast<ushort>(
            ((qRed(v) >> 3) << 11) | ((qGreen(v) >> 2) << 5) | (qBlue(v) >> 3));
        break;
    case Format_RGB555:
        reinterpret_cast<ushort *>(s)[x] = static_cast<ushort>(
            ((qRed(v) >> 3) << 10) | ((qGreen(v) >> 3) << 5) | (qBlue(v) >> 3));
        break;
    case Format_RGB888:
        s[3 * x] = static_cast<uchar>(qRed(v));
        s[3 * x + 1] = static_cast<uchar>(qGreen(v));
        s[3 * x + 2] = static_cast<uchar>(qBlue(v));
        break;
    case Format_Indexed8:
        s[x] = static_cast<uchar>(v);
        break;
    default:
        break;
    }
}

// Takes a raw value in the image's own layout, not a colour to convert: a 16-bit image stores the
// low 16 bits as they are. At depth 1 only the lowest bit counts.
void QImage::fill(uint pixel)
{
    if (!d)
        return;
    detach();
    for (int y = 0; y < d->height; ++y) {
        uchar *s = d->bits.data() + y * d->bytesPerLine;
        switch (d->depth) {
        case 1:
            std::memset(s, (pixel & 1) ? 0xff : 0, d->bytesPerLine);
            break;
        case 8:
            std::memset(s, static_cast<int>(pixel & 0xff), d->bytesPerLine);
            break;
        case 16:
            for (int x = 0; x < d->width; ++x)
                reinterpret_cast<ushort *>(s)[x] = static_cast<ushort>(pixel);
            break;
        case 24:
            for (int x = 0; x < d->width; ++x) {
                // Red goes first in memory, the byte order that pixel() and setPixel() use for
                // Format_RGB888.
                s[3 * x] = static_cast<uchar>(pixel >> 16);
                s[3 * x + 1] = static_cast<uchar>(pixel >> 8);
                s[3 * x + 2] = static_cast<uchar>(pixel);
            }
            break;
        case 32:
            for (int x = 0; x < d->width; ++x)
                reinterpret_cast<uint *>(s)[x] = pixel;
            break;
        default:
            break;
        }
    }
}

// Reads the whole file into memory before decoding. The name is checked first, so a format other
// than JPEG fails without opening the file.
bool QImage::load(const QString &fileName, const char *format)
{
    if (fileName.isEmpty() || !isJpegName(format))
        return false;
    QByteArray name = fileName.toLocal8Bit();
    std::ifstream in(name.constData(), std::ios::binary);
    if (!in)
        return false;
    std::vector<uchar> buf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return false;
    return loadFromData(buf.data(), static_cast<int>(buf.size()), format);
}

bool QImage::loadFromData(const uchar *buf, int len, const char *format)
{
    if (!buf || len <= 0 || !isJpegName(format))
        return false;
    // Decoding finishes before the old block is released, so a failed load leaves the image as it
    // was. The new block arrives with a count of one, which this image takes over.
    QImageData *n = decodeJpeg(buf, static_cast<size_t>(len));
    if (!n)
        return false;
    release(d);
    d = n;
    return true;
}

