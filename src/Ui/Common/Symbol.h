#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QIcon>
#include <QtGui/QImage>

#include <optional>
#include <span>
#include <string_view>

class QPainter;

// Symbols are named like the system symbol set the panel was designed around ("bell.fill",
// "speaker.wave.2.fill", …) and drawn with glyphs of the Material Icons font. Views draw every
// symbol through this class, so a name missing from the table shows up as a visible placeholder
// instead of silently drawing nothing.
//
// Glyphs are addressed by codepoint, not by ligature, so drawing never depends on text shaping.
// The font is loaded on first use and shared by the whole process; use from the GUI thread.
class Symbol final
{
public:
    struct Mapping
    {
        std::string_view name;     // symbol name as the views use it
        std::string_view ligature; // the Material Icons name of the glyph, for reference
        char32_t codepoint;
    };

    Symbol() = delete;

    // The glyph's codepoint for a symbol name (exact, case-sensitive), or none when unmapped.
    static std::optional<char32_t> codepoint(QStringView name);
    static bool isMapped(QStringView name) { return codepoint(name).has_value(); }

    // Every mapping, ordered by name.
    static std::span<const Mapping> table();
    static QStringList names();

    // Where the font is read from. Changing it makes the next use load the new file.
    static QString defaultFontPath();
    static QString fontPath();
    static void setFontPath(const QString &path);

    // True when the font loaded; otherwise every symbol draws the placeholder.
    static bool fontLoaded();

    // The symbol font at a size in logical pixels. Falls back to the default font when the
    // symbol font cannot be loaded.
    static QFont font(qreal pixelSize);

    // Draws the symbol centred in rect, in color. pixelSize 0 fits the glyph's em square to the
    // smaller side of rect. An unmapped name, or a glyph the font lacks, draws the placeholder.
    static void paint(QPainter &painter, const QRectF &rect, QStringView name, const QColor &color,
                      qreal pixelSize = 0);

    // The placeholder: an outlined rounded square with a question mark.
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, const QColor &color, qreal pixelSize = 0);

    // The symbol on a transparent image of size logical pixels.
    static QImage image(QStringView name, QSize size, const QColor &color, qreal devicePixelRatio = 1.0);

    // An icon that draws the symbol at whatever size is asked (tray, menus, buttons).
    static QIcon icon(QStringView name, const QColor &color);
};
