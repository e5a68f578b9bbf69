/*
 * Supplies colours and fonts for the weather views. One palette is fixed, with white text; the
 * other follows a QPalette, taking its text colour and choosing alphas and accents by how light
 * the window is. The fonts are static functions that depend on neither palette.
 */
#include "Ui/Weather/MivoWeatherPalette.h"

#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoNotchStyle.h"

#include <QtGui/QPalette>

namespace {

// Replaces the alpha the colour had rather than scaling it.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

MivoWeatherPalette MivoWeatherPalette::lockScreen()
{
    return {QColor(Qt::white),
            MivoNotchStyle::secondary(),
            withAlpha(Qt::white, 0.14),
            MivoNotchStyle::systemOrange(),
            MivoNotchStyle::systemCyan(),
            MivoNotchStyle::systemIndigo()};
}

MivoWeatherPalette MivoWeatherPalette::from(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    // Lightness is the mean of the largest and smallest channel: a grey of 0x30 gives about 0.19
    // and counts as dark, while exactly 0.5 counts as light.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    // The system colours are a shade deeper on a light window, so they keep their contrast.
    return {text,
            withAlpha(text, dark ? 0.55 : 0.6),
            withAlpha(text, dark ? 0.14 : 0.1),
            dark ? MivoNotchStyle::systemOrange() : QColor(0xC9, 0x5A, 0x00),
            dark ? MivoNotchStyle::systemCyan() : QColor(0x00, 0x86, 0xB3),
            dark ? MivoNotchStyle::systemIndigo() : QColor(0x4B, 0x47, 0xC8)};
}

QFont MivoWeatherPalette::headline() { return MivoFont::system(14, QFont::DemiBold); }

QFont MivoWeatherPalette::subheadline(QFont::Weight weight) { return MivoFont::system(12, weight); }

QFont MivoWeatherPalette::body() { return MivoFont::system(13); }

QFont MivoWeatherPalette::caption(QFont::Weight weight, bool monospacedDigits)
{
    return MivoFont::system(11, weight, monospacedDigits ? MivoFont::Option::MonospacedDigits : MivoFont::Options{});
}

QFont MivoWeatherPalette::smallCaption(bool monospacedDigits)
{
    return MivoFont::system(10, QFont::Normal,
                            monospacedDigits ? MivoFont::Option::MonospacedDigits : MivoFont::Options{});
}
