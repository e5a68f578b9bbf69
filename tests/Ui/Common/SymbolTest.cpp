/*
 * Checks symbols drawn from an icon font, from the name through the codepoint to the pixels. The
 * mapping table is held against the font file and the font's own name list; other tests look names
 * up or render into transparent images and judge them by the number and extent of inked pixels. An
 * unmapped name and a font that will not load both end in the same placeholder picture, which
 * serves as the reference for failure. The font path is shared by all tests, so the one that
 * changes it has to restore it.
 */
#include "Ui/Common/Symbol.h"

#include "TestSupport/Fixtures.h"
#include "TestSupport/QtMessageGuard.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QRawFont>

#include <gtest/gtest.h>

namespace {

// The length goes along with the pointer, so the result does not depend on a terminating zero.
QString nameOf(const Symbol::Mapping &entry)
{
    return QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
}

QString ligatureOf(const Symbol::Mapping &entry)
{
    return QString::fromLatin1(entry.ligature.data(), qsizetype(entry.ligature.size()));
}

// Ink of a symbol image: pixels that are not fully transparent.
int inkCount(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                ++count;
        }
    }
    return count;
}

// Smallest rectangle around the pixels more than half opaque; faint antialiased edges are left out
// so they do not widen it. Without such a pixel the result is a null rectangle.
QRect inkBounds(const QImage &image)
{
    // Starts as a null rectangle, which a union ignores, so the first pixel found sets the bounds.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Restores the default font path when a test that changes it ends, however it ends.
struct FontPathReset
{
    // Runs on an early return from a failed ASSERT too, where a plain call at the end of the test
    // would be skipped.
    ~FontPathReset() { Symbol::setFontPath(Symbol::defaultFontPath()); }
};

} // namespace

TEST(SymbolTest, EveryMappedNameHasAGlyphInTheFont)
{
    // QRawFont reads this one file, so no fallback font can supply a glyph that the icon font
    // lacks.
    const QRawFont font(Symbol::defaultFontPath(), 24);
    ASSERT_TRUE(font.isValid()) << "icon font missing at " << qPrintable(Symbol::defaultFontPath());

    // Gathers the failures, so that one run names them together instead of stopping at the first.
    QStringList missing;
    for (const Symbol::Mapping &entry : Symbol::table()) {
        const QString text = QString::fromUcs4(&entry.codepoint, 1);
        const QList<quint32> glyphs = font.glyphIndexesForString(text);
        // Glyph index 0 is the font's "missing glyph" box, so a nonzero index is required besides
        // the font's own answer.
        if (!font.supportsCharacter(entry.codepoint) || glyphs.size() != 1 || glyphs.first() == 0)
            missing.append(nameOf(entry) + QLatin1String(" (U+") + QString::number(uint(entry.codepoint), 16) + u')');
    }
    EXPECT_TRUE(missing.isEmpty()) << "no glyph for: " << qPrintable(missing.join(QLatin1String(", ")));
}

// A codepoint typo can still land on some other glyph; the font's own name list catches that.
TEST(SymbolTest, CodepointsMatchTheFontsGlyphNames)
{
    QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the icon font's codepoint list is not installed";
    const QString text = QString::fromUtf8(file.readAll());
    QHash<QString, uint> codepoints;
    // Captures a quoted name and the hex number after it: a line with "abc": e1f0 would give the
    // key abc and the value 0xe1f0.
    static const QRegularExpression pair(QStringLiteral("\"([a-z0-9_]+)\":\\s*([0-9a-f]+)"));
    for (auto it = pair.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        codepoints.insert(match.captured(1), match.captured(2).toUInt(nullptr, 16));
    }
    // Guards against a pattern that no longer fits the list's format, which would otherwise show
    // up as a puzzling missing name further down.
    ASSERT_GT(codepoints.size(), 1000);

    for (const Symbol::Mapping &entry : Symbol::table()) {
        const QString ligature = ligatureOf(entry);
        // Comes before value(), which returns 0 for an absent key and would make a missing name
        // look like a wrong codepoint.
        ASSERT_TRUE(codepoints.contains(ligature)) << qPrintable(nameOf(entry)) << " → " << qPrintable(ligature);
        EXPECT_EQ(codepoints.value(ligature), uint(entry.codepoint))
            << qPrintable(nameOf(entry)) << " → " << qPrintable(ligature);
    }
}

TEST(SymbolTest, NamesAreUniqueAndCoverTheNamesTheViewsDraw)
{
    const QStringList names = Symbol::names();
    ASSERT_EQ(names.size(), qsizetype(Symbol::table().size()));
    // The set drops duplicates, so a name listed twice makes it smaller than the list.
    const QSet<QString> unique(names.cbegin(), names.cend());
    EXPECT_EQ(unique.size(), names.size());

    const QStringList drawn = {
        QStringLiteral("bell.fill"),
        QStringLiteral("bell"),
        QStringLiteral("bell.badge"),
        QStringLiteral("speaker.wave.2.fill"),
        QStringLiteral("speaker.slash.fill"),
        QStringLiteral("battery.100percent.bolt"),
        QStringLiteral("calendar"),
        QStringLiteral("calendar.badge.clock"),
        QStringLiteral("timer"),
        QStringLiteral("play.fill"),
        QStringLiteral("pause.fill"),
        QStringLiteral("music.note"),
        QStringLiteral("cloud"),
        QStringLiteral("cloud.bolt.rain.fill"),
        QStringLiteral("moon"),
        QStringLiteral("moon.stars.fill"),
        QStringLiteral("lock.fill"),
        QStringLiteral("lock.open.fill"),
        QStringLiteral("sun.max.fill"),
        QStringLiteral("antenna.radiowaves.left.and.right.slash"),
        QStringLiteral("headphones"),
        QStringLiteral("rectangle.topthird.inset.filled"),
        QStringLiteral("capsule.tophalf.filled"),
        QStringLiteral("tray.and.arrow.down.fill"),
        QStringLiteral("car.fill"),
        QStringLiteral("figure.walk"),
        QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("xmark"),
    };
    for (const QString &name : drawn)
        EXPECT_TRUE(names.contains(name)) << qPrintable(name);

    // The battery glyph name is built from a level, so every level must resolve.
    for (int level : {0, 25, 50, 75, 100}) {
        // Level 25, for example, gives "battery.25percent".
        const QString name = QLatin1String("battery.") + QString::number(level) + QLatin1String("percent");
        EXPECT_TRUE(Symbol::isMapped(name)) << qPrintable(name);
    }
}

TEST(SymbolTest, LookupFindsEveryEntryAndNothingElse)
{
    for (const Symbol::Mapping &entry : Symbol::table()) {
        const std::optional<char32_t> found = Symbol::codepoint(nameOf(entry));
        ASSERT_TRUE(found.has_value()) << qPrintable(nameOf(entry));
        EXPECT_EQ(*found, entry.codepoint) << qPrintable(nameOf(entry));
    }

    // A lookup matches the whole name exactly: case, surrounding spaces, a mere prefix and extra
    // text at the end each make it fail. The list also holds the empty name and one with a letter
    // outside ASCII.
    const QString unmapped[] = {
        QString(),
        QStringLiteral("Bell.fill"),
        QStringLiteral("bell.fill "),
        QStringLiteral(" bell.fill"),
        QStringLiteral("bell."),
        QStringLiteral("bell.fill.fill"),
        QStringLiteral("notifications"), // a glyph name of the font, not a symbol name
        QStringLiteral("a"),
        QStringLiteral("zzz"),
        QStringLiteral("b\u00e9ll"),
    };
    for (const QString &name : unmapped)
        EXPECT_FALSE(Symbol::codepoint(name).has_value()) << qPrintable(name);
}

TEST(SymbolTest, MappedSymbolPaintsItsGlyphCentred)
{
    const QImage image = Symbol::image(u"xmark", QSize(48, 48), Qt::black);
    ASSERT_EQ(image.size(), QSize(48, 48));
    ASSERT_GT(inkCount(image), 40);

    // The cross is symmetric in its em square, so its ink sits in the middle of the image.
    const QRect bounds = inkBounds(image);
    // QRect::center() works in whole pixel indices and rounds down. Ink from column 14 to 33 gives
    // 23, and the added half makes it 23.5, close to the true middle of 24.
    EXPECT_NEAR(bounds.center().x() + 0.5, 24.0, 1.5);
    EXPECT_NEAR(bounds.center().y() + 0.5, 24.0, 1.5);
    EXPECT_LT(bounds.width(), 48);
    // Together with the upper bound this shows a glyph scaled to the image, neither clipped at its
    // edges nor left at some small default size.
    EXPECT_GT(bounds.width(), 20);

    // It is drawn in the colour asked for.
    const QImage red = Symbol::image(u"xmark", QSize(48, 48), QColor(255, 0, 0));
    // The strokes of the cross meet here, so the pixel is fully covered and shows the colour
    // without antialiasing.
    const QRgb centre = red.pixel(24, 24);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_EQ(qRed(centre), 255);
    EXPECT_EQ(qGreen(centre), 0);

    // A different symbol gives a different picture, not the placeholder.
    const QImage play = Symbol::image(u"play.fill", QSize(48, 48), Qt::black);
    // Comparing the three pictures pairwise rules out that both symbols silently fell back to the
    // placeholder.
    const QImage placeholder = Symbol::image(u"no.such.symbol", QSize(48, 48), Qt::black);
    EXPECT_NE(play, image);
    EXPECT_NE(play, placeholder);
    EXPECT_NE(image, placeholder);
}

TEST(SymbolTest, UnmappedNamePaintsThePlaceholder)
{
    const QImage image = Symbol::image(u"no.such.symbol", QSize(48, 48), Qt::black);
    // A 36-pixel rounded square centred in 48: its left and right edges cross the middle row,
    // the space between edge and question mark stays empty, the mark is inked.
    EXPECT_GT(qAlpha(image.pixel(7, 24)), 128);
    // The square spans 6 to 42, since (48 - 36) / 2 = 6. Pixels 7 and 40 thus lie just inside its
    // left and right edges, 12 lies in the gap before the mark, and (2, 2) is outside.
    EXPECT_GT(qAlpha(image.pixel(40, 24)), 128);
    EXPECT_GT(qAlpha(image.pixel(24, 7)), 128);
    EXPECT_EQ(qAlpha(image.pixel(12, 24)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    // Covers columns 15 to 32 and rows 12 to 35, clear of the outline, so that the ink counted
    // belongs to the question mark.
    const QRect inner(15, 12, 18, 24);
    EXPECT_GT(inkCount(image.copy(inner)), 10);

    // Every unmapped name looks the same, and so does drawing the placeholder directly.
    EXPECT_EQ(Symbol::image(u"", QSize(48, 48), Qt::black), image);
    // QImage's comparison takes the format into account as well as the pixels, so this image has
    // to match the rendered one in both.
    QImage direct(48, 48, QImage::Format_ARGB32_Premultiplied);
    direct.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is compared.
        QPainter painter(&direct);
        Symbol::paintPlaceholder(painter, QRectF(0, 0, 48, 48), Qt::black);
    }
    EXPECT_EQ(direct, image);
}

TEST(SymbolTest, ExplicitPixelSizeAndEmptyTargets)
{
    // A 12-pixel glyph centred in a 48-pixel frame stays small and in the middle.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The last argument fixes the glyph size at 12; without it the size would follow from the
        // rectangle, as in the calls further down.
        Symbol::paint(painter, QRectF(0, 0, 48, 48), u"xmark", Qt::black, 12);
    }
    const QRect bounds = inkBounds(image);
    // With no ink the bounds would be null, and the upper limit on the width would pass without
    // proving anything.
    ASSERT_FALSE(bounds.isEmpty());
    EXPECT_LE(bounds.width(), 12);
    EXPECT_NEAR(bounds.center().x() + 0.5, 24.0, 1.5);
    EXPECT_NEAR(bounds.center().y() + 0.5, 24.0, 1.5);

    // Nothing to draw into: no image, no crash, nothing painted.
    EXPECT_TRUE(Symbol::image(u"xmark", QSize(0, 10), Qt::black).isNull());
    QImage untouched(8, 8, QImage::Format_ARGB32_Premultiplied);
    untouched.fill(Qt::transparent);
    {
        QPainter painter(&untouched);
        // One mapped and one unmapped name, so that both the glyph path and the placeholder path
        // meet the empty rectangle.
        Symbol::paint(painter, QRectF(4, 4, 0, 0), u"xmark", Qt::black);
        Symbol::paint(painter, QRectF(4, 4, 0, 0), u"no.such.symbol", Qt::black);
    }
    EXPECT_EQ(inkCount(untouched), 0);
}

TEST(SymbolTest, HighDensityImageKeepsLogicalSize)
{
    // The size is given in logical pixels: 20 at a ratio of 2 makes 40 device pixels, and dividing
    // by the ratio leads back to 20.
    const QImage image = Symbol::image(u"bell.fill", QSize(20, 20), Qt::black, 2.0);
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(20, 20));
    const QRect bounds = inkBounds(image);
    EXPECT_GT(bounds.height(), 24); // drawn at device resolution, not upscaled from 20 pixels
}

TEST(SymbolTest, FontUsesPixelSizesOfTheIconFamily)
{
    ASSERT_TRUE(Symbol::fontLoaded());
    const QFont font = Symbol::font(13);
    EXPECT_EQ(font.family(), QStringLiteral("Material Icons"));
    EXPECT_EQ(font.pixelSize(), 13);
    // Qt reports -1 as the point size of a font whose size was set in pixels.
    EXPECT_EQ(font.pointSize(), -1);
    EXPECT_EQ(Symbol::font(7.36).pixelSize(), 7);
    // QFont does not accept a pixel size of 0, so the size is kept at 1 or more; fractions such as
    // 7.36 become whole pixels.
    EXPECT_EQ(Symbol::font(0).pixelSize(), 1);
}

TEST(SymbolTest, MissingFontWarnsOnceAndDrawsPlaceholders)
{
    FontPathReset reset;
    // Both pictures are taken while the default font is in use. They are the references for the
    // failure below and for the recovery at the end.
    const QImage placeholder = Symbol::image(u"no.such.symbol", QSize(32, 32), Qt::black);
    const QImage bell = Symbol::image(u"bell.fill", QSize(32, 32), Qt::black);
    ASSERT_NE(bell, placeholder);

    {
        ExpectQtMessage warning(QStringLiteral("Symbol font could not be loaded from \".*missing\\.ttf\""));
        Symbol::setFontPath(QStringLiteral("/nonexistent/missing.ttf"));
        EXPECT_FALSE(Symbol::fontLoaded());
        EXPECT_EQ(Symbol::image(u"bell.fill", QSize(32, 32), Qt::black), placeholder);
        EXPECT_EQ(Symbol::image(u"timer", QSize(32, 32), Qt::black), placeholder);
        // Three calls have needed the font by now, yet there is one warning: a failed load is
        // remembered and not tried again for the same path.
        EXPECT_EQ(warning.count(), 1);
        // The table does not depend on the font.
        EXPECT_TRUE(Symbol::codepoint(u"bell.fill").has_value());
    }

    // A file that is not a font is refused the same way.
    {
        // A new path starts a new attempt, so the warning is due once more, although the previous
        // path had already failed.
        ExpectQtMessage warning(QStringLiteral("Symbol font could not be loaded"));
        Symbol::setFontPath(Fixtures::path(QStringLiteral("Views/not-a-font.ttf")));
        EXPECT_FALSE(Symbol::fontLoaded());
    }

    // Restored by hand to show that an earlier failure does not stick: the font loads again and
    // the bell comes out identical to the first picture.
    Symbol::setFontPath(Symbol::defaultFontPath());
    EXPECT_TRUE(Symbol::fontLoaded());
    EXPECT_EQ(Symbol::image(u"bell.fill", QSize(32, 32), Qt::black), bell);
}

TEST(SymbolTest, IconDrawsTheSymbolAtAnySize)
{
    const QIcon icon = Symbol::icon(u"music.note", Qt::white);
    ASSERT_FALSE(icon.isNull());
    for (int side : {16, 22, 64}) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        EXPECT_EQ(image.size(), QSize(side, side));
        // The required ink grows with the side, 8 pixels at 16 and 32 at 64, so an image that is
        // nearly blank fails at each size.
        EXPECT_GT(inkCount(image), side / 2) << side;
    }
    const QImage normal = icon.pixmap(QSize(32, 32)).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    // Looks for the first fully opaque pixel. Both loops test solid.x(), so the search ends as
    // soon as one is found, and -1 means there was none.
    QPoint solid(-1, -1);
    for (int y = 0; y < normal.height() && solid.x() < 0; ++y) {
        for (int x = 0; x < normal.width() && solid.x() < 0; ++x) {
            if (qAlpha(normal.pixel(x, y)) == 255)
                solid = QPoint(x, y);
        }
    }
    // Without a solid pixel the reads below would fall outside the image.
    ASSERT_GE(solid.x(), 0);
    // The disabled icon is faded but still visible: the same pixel must lie strictly between
    // transparent and opaque.
    EXPECT_LT(qAlpha(disabled.pixel(solid)), 255);
    EXPECT_GT(qAlpha(disabled.pixel(solid)), 0);
}
