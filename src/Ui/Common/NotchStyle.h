#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtGui/QColor>

#include <cstdint>

// The panel's palette and the small formatting rules its views share. The panel is light
// content on a black background, so the palette is white at various opacities.
//
// Everything here is pure and stateless; the colours are built once and shared. Kept in the
// core library (colours are QtGui) so texts such as durations can be made without Widgets.
class NotchStyle final
{
public:
    NotchStyle() = delete;

    // White at the given opacity: the panel's tones are all of this kind.
    static QColor white(qreal opacity);
    // White at 0.52: secondary texts and marks.
    static const QColor &secondary();
    // Opaque grey 0.52: the tone of secondary() over the black panel, for content that
    // cannot be drawn translucent.
    static const QColor &secondaryNative();
    // White at 0.3: tertiary texts.
    static const QColor &tertiary();
    // White at 0.065: the fill of control surfaces and list rows.
    static const QColor &surface();

    // Opacity of a whole control while it is disabled.
    static constexpr qreal disabledOpacity = 0.35;

    // System tones, in their dark-appearance shades (the panel is always black).
    static const QColor &systemGreen();
    static const QColor &systemOrange();
    static const QColor &systemRed();
    static const QColor &systemIndigo();
    static const QColor &systemCyan();
    static const QColor &systemPink();
    static const QColor &systemMint();

    // The text cut to at most limit UTF-16 units (limit clamped to 0...160) with "…" appended
    // when it was cut; a surrogate pair split by the cut becomes U+FFFD. A text that fits is
    // returned unchanged.
    static QString metadataLabel(const QString &text, qsizetype limit);

    // The accent colour named by the accent preference (letter case ignored); unknown names,
    // "mint" among them, give the mint accent.
    static QColor accent(QStringView name);

    // Clock text of a duration, rounded up to whole seconds: "m:ss" below an hour, "h:mm:ss"
    // from an hour. "—" for a value that is not finite, negative, or 2^62 seconds or more.
    static QString duration(double seconds);
    // Whole seconds as "h:mm:ss" when hours are shown, else "m:ss" with uncapped minutes.
    static QString clock(std::int64_t seconds, bool showsHours);

    // A calendar's colour from "#RRGGBB" text (other non-alphanumerics around it are ignored);
    // anything else gives the system mint.
    static QColor calendarColor(QStringView text);
};
