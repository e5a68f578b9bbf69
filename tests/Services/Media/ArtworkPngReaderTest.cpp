/*
 * Checks ArtworkPngReader, which turns PNG bytes into an image that fits a given size and answers
 * with a null image when it refuses. The inputs are mostly drawn in memory and encoded by Qt.
 * Small images must match Qt's own decoding, larger ones must come out as true averages of the
 * pixels they cover, and damaged, oversized or cancelled reads must give nothing. Images are
 * compared by their largest channel difference, so a test states how much rounding it allows.
 */
#include "Services/Media/ArtworkPngReader.h"

#include "Services/Media/ArtworkDecoder.h"
#include "TestSupport/Fixtures.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The format of the image decides which kind of PNG is written, so the tests choose bit depth,
// palette and transparency through the QImage they pass in.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// The default of 256 bounds both sides of the result. Images within it keep their size, which lets
// them be compared pixel by pixel with Qt's.
QImage read(const QByteArray &bytes, int maximumPixels = 256)
{
    return ArtworkPngReader::read(bytes, maximumPixels, ArtworkDecoder::MaximumSourcePixels);
}

// The largest difference of any channel of any pixel, both premultiplied; -1 for other sizes.
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    // For this format pixel() returns the stored, premultiplied values. A fully transparent pixel
    // is then zero in all channels, so a colour hidden under zero alpha does not count as a
    // difference.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

QImage pattern(QSize size, QImage::Format format)
{
    // Drawn with alpha first and converted last, so that each format holds the same picture as far
    // as it can. The pixel at (1, 2) gets red 13, green 58, blue 2 and alpha 255 - 21 = 234.
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgba(x * 13 % 256, y * 29 % 256, (x * y) % 256, 255 - (x + y) * 7 % 256));
    }
    return image.convertToFormat(format);
}

} // namespace

TEST(ArtworkPngReaderTest, ReadsEveryKindOfPngAsQtDoesWhenNothingIsScaled)
{
    QImage palette(QSize(9, 5), QImage::Format_Indexed8);
    // The table has to be set before the pixels, since setPixel() takes an index into it here. Its
    // entries are fully transparent, half transparent and opaque, so alpha from a palette is
    // covered in full.
    palette.setColorTable({qRgba(255, 0, 0, 0), qRgba(20, 200, 60, 128), qRgba(0, 0, 255, 255)});
    for (int y = 0; y < palette.height(); ++y) {
        for (int x = 0; x < palette.width(); ++x)
            palette.setPixel(x, y, uint((x + y) % 3));
    }
    // A width of 21 is two whole bytes and five bits, so the last byte of a row is only partly
    // used.
    QImage mono(QSize(21, 7), QImage::Format_Mono);
    for (int y = 0; y < mono.height(); ++y) {
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, uint((x * y) % 2));
    }
    QFile interlaced(Fixtures::path(QStringLiteral("media/interlaced-rgba.png")));
    ASSERT_TRUE(interlaced.open(QIODevice::ReadOnly));

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QList<Case> cases{
        {"8-bit RGBA", png(pattern(QSize(31, 17), QImage::Format_ARGB32))},
        {"8-bit RGB", png(pattern(QSize(31, 17), QImage::Format_RGB32))},
        {"16-bit RGBA", png(pattern(QSize(31, 17), QImage::Format_RGBA64))},
        {"16-bit RGB", png(pattern(QSize(31, 17), QImage::Format_RGBX64))},
        {"8-bit grey", png(pattern(QSize(31, 17), QImage::Format_Grayscale8))},
        {"16-bit grey", png(pattern(QSize(31, 17), QImage::Format_Grayscale16))},
        {"1-bit", png(mono)},
        {"palette with transparency", png(palette)},
        {"interlaced", interlaced.readAll()},
    };
    for (const Case &c : cases) {
        // Qt's decoder gives the reference, and the assertion after it stops the test if the input
        // itself is unreadable.
        const QImage expected = QImage::fromData(c.bytes, "png");
        ASSERT_FALSE(expected.isNull()) << c.name;
        const QImage image = read(c.bytes);
        ASSERT_FALSE(image.isNull()) << c.name;
        // Sixteen-bit channels are rounded to eight before or after premultiplying.
        EXPECT_GE(largestDifference(image, expected), 0) << c.name;
        // The check for at least 0 is needed beside this one: images of different sizes give -1,
        // which would pass as no more than 1.
        EXPECT_LE(largestDifference(image, expected), 1) << c.name;
        EXPECT_EQ(image.hasAlphaChannel(), expected.hasAlphaChannel()) << c.name;
    }
}

TEST(ArtworkPngReaderTest, ALargeImageIsAveragedOverTheAreaEachPixelCovers)
{
    // Black and white columns, two of each under every pixel of the result.
    QImage stripes(QSize(1024, 512), QImage::Format_RGB32);
    // 1024 by 512 becomes 256 by 128, so each result pixel covers 4 by 4 source pixels, eight of
    // them white. Their average is 8 * 255 / 16 = 127.5, which must round up to the 128 expected
    // below; cutting it off would give 127.
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    QImage grey(QSize(256, 128), QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    EXPECT_EQ(largestDifference(read(png(stripes)), grey), 0);

    // A ratio that is no whole number keeps a flat colour exactly, on the size Qt fits it to.
    QImage flat(QSize(300, 700), QImage::Format_RGB32);
    // 300 by 700 fits as 109 by 256, about 2.75 source pixels to one result pixel across. The
    // colour stays exact only if each sum is divided by just the weight that went into it.
    flat.fill(qRgb(10, 200, 77));
    const QImage fitted = read(png(flat));
    EXPECT_EQ(fitted.size(), QSize(300, 700).scaled(256, 256, Qt::KeepAspectRatio));
    QImage expected(fitted.size(), QImage::Format_RGB32);
    expected.fill(qRgb(10, 200, 77));
    EXPECT_EQ(largestDifference(fitted, expected), 0);

    // Transparent red beside opaque white averages to half-transparent white, not pink.
    QImage half(QSize(512, 512), QImage::Format_ARGB32);
    // Each result pixel covers two opaque white and two clear red pixels. Premultiplied, the red
    // ones add nothing, and every channel is 2 * 255 / 4 = 127.5, rounded to 128. Averaging plain
    // colours would leave red at 255 beside 128 for green and blue.
    for (int x = 0; x < half.width(); ++x) {
        for (int y = 0; y < half.height(); ++y)
            half.setPixel(x, y, x % 2 ? qRgba(255, 255, 255, 255) : qRgba(255, 0, 0, 0));
    }
    const QImage averaged = read(png(half));
    ASSERT_EQ(averaged.size(), QSize(256, 256));
    EXPECT_EQ(averaged.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(averaged.pixel(0, 0), qRgba(128, 128, 128, 128));
    EXPECT_EQ(averaged.pixel(255, 255), qRgba(128, 128, 128, 128));

    // A tall strip fitted to one column still averages every pixel.
    QImage strip(QSize(3, 2048), QImage::Format_RGB32);
    strip.fill(qRgb(40, 80, 120));
    const QImage column = read(png(strip));
    // Keeping the ratio gives a width of 3 * 256 / 2048 = 0.375, which must become one column and
    // not zero. Each result pixel then covers 3 by 8 source pixels.
    ASSERT_EQ(column.size(), QSize(1, 256));
    EXPECT_EQ(column.pixel(0, 100), qRgb(40, 80, 120));
}

TEST(ArtworkPngReaderTest, RefusesWhatItCannotReadWithinItsBounds)
{
    const QByteArray ordinary = png(pattern(QSize(64, 64), QImage::Format_ARGB32));
    // The undamaged image has to be readable, or the refusals of its cut, damaged and cancelled
    // forms below would prove nothing.
    ASSERT_FALSE(read(ordinary).isNull());
    // One bit for each pixel keeps the huge images cheap: 4097 by 4096 is 16,781,312 pixels but
    // only about two megabytes.
    const auto mono = [](QSize size) {
        QImage image(size, QImage::Format_Mono);
        image.fill(1);
        return png(image);
    };
    QByteArray damaged = ordinary;
    // Inside the image data, whose checksum then fails.
    damaged[damaged.size() - 30] = char(damaged.at(damaged.size() - 30) ^ 0x55);
    const std::atomic_bool cancelled = true;

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // The second row has a correct PNG signature with plain words after it, so recognising the
    // signature is not enough. The last row has far fewer pixels than the striped image read
    // above, so it is refused for its width and not for its area.
    const QList<Case> refused{
        {"empty", QByteArray()},
        {"no PNG", QByteArray("\x89PNG\r\n\x1a\nnot really", 18)},
        {"cut in its image data", ordinary.left(ordinary.size() / 2)},
        {"damaged image data", damaged},
        {"more pixels than the bound", mono(QSize(4097, 4096))},
        {"a row wider than the reader buffers", mono(QSize(65537, 1))},
    };
    for (const Case &c : refused)
        EXPECT_TRUE(read(c.bytes).isNull()) << c.name;
    EXPECT_FALSE(read(mono(QSize(65536, 1))).isNull()) << "the widest row it reads";
    // The flag is already set when the reading starts. The same bytes were read without it, so the
    // null image comes from the cancelling alone.
    EXPECT_TRUE(ArtworkPngReader::read(ordinary, 256, ArtworkDecoder::MaximumSourcePixels, &cancelled).isNull());
}
