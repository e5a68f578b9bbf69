#pragma once

#include <QtCore/QFlags>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>

// The one place text fonts are made. Sizes are logical pixels (QFont::setPixelSize), so a
// design given in points keeps its size whatever the screen's DPI setting.
class Font final
{
public:
    enum class Option {
        Rounded = 0x1,          // a rounded family when one is installed, else the default UI font
        MonospacedDigits = 0x2, // every digit as wide as the others, so counters do not jitter
    };
    Q_DECLARE_FLAGS(Options, Option)

    Font() = delete;

    // The default UI font at pixelSize (rounded to whole pixels, at least 1) and weight.
    static QFont system(qreal pixelSize, QFont::Weight weight = QFont::Normal, Options options = {});

    // Rounded families in order of preference.
    static QStringList roundedFamilyCandidates();
    // The first candidate among installed (case-insensitive), or empty when none is installed.
    static QString roundedFamily(const QStringList &installed);

    // True when the ten digits have the same advance in font.
    static bool hasUniformDigits(const QFont &font);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Font::Options)
