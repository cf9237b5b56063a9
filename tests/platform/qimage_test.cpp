// QImage of the Qt stand-in: construction and JPEG loading. The JPEG
// files are written here with libjpeg.
#include "tempdir.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

namespace {

// Writes a JPEG of w x h: the left half red, the right half blue (or two
// greys for a grayscale file).
std::vector<unsigned char> makeJpeg(int w, int h, bool gray)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager must be in place before the compressor is created, as creating it can
    // already fail. The standard one ends the program on an error.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 libjpeg allocates the memory itself, and the caller has to
    // free it.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = gray ? 1 : 3;
    c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the input format has to be set first, and the
    // quality after them.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The picture changes only from left to right, so one row is built and written for every line.
    std::vector<unsigned char> row(w * c.input_components);
    for (int x = 0; x < w; ++x) {
        bool left = x < w / 2;
        if (gray) {
            row[x] = left ? 40 : 200;
        } else {
            row[3 * x] = left ? 255 : 0;
            row[3 * x + 1] = 0;
            row[3 * x + 2] = left ? 0 : 255;
        }
    }
    // jpeg_write_scanlines() moves next_scanline on, which is what ends the loop.
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    // mem and size are final only after this call, which writes out what is still buffered.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<unsigned char> out(mem, mem + size);
    free(mem);
    return out;
}

struct ImageFiles : ::testing::Test
{
    TempDir tmp{"qimage_test"};
    // A fatal failure in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_FALSE(tmp.path().empty()); }
    QString write(const char *name, const std::vector<unsigned char> &bytes)
    {
        const std::string path = tmp.write(name, std::string(bytes.begin(), bytes.end()));
        return QString::fromLatin1(path.c_str());
    }
};

// JPEG does not give back the exact colours, so each channel may be off by up to 23. Against 255 a
// value of 232 still passes and 231 does not.
bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

TEST_F(ImageFiles, LoadDecodesJpegIntoRgb32)
{
    QString colour = write("stop_plc.jpg", makeJpeg(48, 16, false));
    QString grey = write("grey.jpg", makeJpeg(16, 8, true));

    // Made the way the display control makes it: sized, then loaded.
    QImage img(480, 272, QImage::Format_RGB555);
    // Size and format come from the file: the 480x272 RGB555 image turns into one of 48x16 in
    // RGB32.
    ASSERT_TRUE(img.load(colour));
    EXPECT_EQ(QSize(48, 16), img.size());
    EXPECT_EQ(QImage::Format_RGB32, img.format());
    // The colours meet at x = 24. Pixels 4 and 44 lie in the outer 16-pixel blocks, which hold one
    // colour each, so the blur around the edge does not reach them.
    EXPECT_TRUE(near(qRgb(255, 0, 0), img.pixel(4, 8))) << std::hex << img.pixel(4, 8);
    EXPECT_TRUE(near(qRgb(0, 0, 255), img.pixel(44, 8))) << std::hex << img.pixel(44, 8);

    QImage g;
    ASSERT_TRUE(g.load(grey, "JPEG"));
    // The single grey channel must come back as equal red, green and blue.
    EXPECT_TRUE(near(qRgb(40, 40, 40), g.pixel(1, 1)));
    EXPECT_TRUE(near(qRgb(200, 200, 200), g.pixel(14, 1)));
    EXPECT_TRUE(QImage(colour, "jpg").width() == 48);
}

TEST_F(ImageFiles, FailedLoadLeavesTheImageAsItWas)
{
    std::vector<unsigned char> good = makeJpeg(16, 16, false);
    // The files fail at different depths. The 20 bytes of the cut file are just the start marker
    // with 2 bytes and the JFIF segment with 18, so no picture size follows.
    struct Case
    {
        const char *what;
        QString path;
        const char *format;
    } cases[] = {
        {"missing file", QString::fromLatin1(tmp.file("none.jpg").c_str()), nullptr},
        {"empty file", write("empty.jpg", {}), nullptr},
        {"not an image", write("text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}), nullptr},
        {"header cut off", write("cut.jpg", std::vector<unsigned char>(good.begin(), good.begin() + 20)),
         nullptr},
        {"garbage after the start marker",
         write("garbage.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9a}), nullptr},
        {"other format asked for", write("good.jpg", good), "PNG"},
        {"empty name", QString(), nullptr},
    };
    for (const Case &c : cases) {
        // Size and format both differ from what the good file would give, so a load that changed
        // the image before failing would be noticed.
        QImage img(7, 5, QImage::Format_RGB555);
        EXPECT_FALSE(img.load(c.path, c.format)) << c.what;
        EXPECT_EQ(QSize(7, 5), img.size()) << c.what;
        EXPECT_EQ(QImage::Format_RGB555, img.format()) << c.what;
    }
}

TEST(QImage, GeometryAndSharing)
{
    QImage a(5, 3, QImage::Format_RGB555);
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(16, a.depth());
    // Five pixels of 16 bits are 10 bytes, which are rounded up to 12.
    EXPECT_EQ(12, a.bytesPerLine()); // rows padded to 32 bits
    EXPECT_TRUE(QImage().isNull());
    EXPECT_TRUE(QImage(0, 3, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(QImage(4, 4, QImage::Format_Invalid).isNull());

    // A new image has undefined pixels, so it is filled before they are compared.
    a.fill(0);
    QImage b = a;
    // Copies share their pixels until one is written to. Full green survives the 5-bit channel:
    // 255 is stored as 31 and read back as 255.
    b.setPixel(1, 1, qRgb(0, 255, 0));
    EXPECT_EQ(qRgb(0, 0, 0), a.pixel(1, 1)); // the copy detached
    EXPECT_EQ(qRgb(0, 255, 0), b.pixel(1, 1));
    EXPECT_TRUE(a != b);
}

} // namespace
