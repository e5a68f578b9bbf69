/*
 * Supplies the weather views with colours and fonts. One palette is fixed for the lock screen, the
 * other is derived from a widget's palette, and the text styles are the same for both.
 */
#include "Ui/Weather/WeatherPalette.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"

#include <QtGui/QPalette>

namespace {

// Replaces the colour's alpha instead of scaling it, so any transparency it had is lost.
QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

WeatherPalette WeatherPalette::lockScreen()
{
    // The values fill the struct by position, so their order must follow its fields.
    return {QColor(Qt::white),          NotchStyle::secondary(),  withAlpha(Qt::white, 0.14),
            NotchStyle::systemOrange(), NotchStyle::systemCyan(), NotchStyle::systemIndigo()};
}

WeatherPalette WeatherPalette::from(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::WindowText);
    // The window's lightness decides: black (0) counts as dark, white (1) as light. Each choice
    // below follows this one test.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    // The system colours are a shade deeper on a light window, so they keep their contrast.
    return {text,
            withAlpha(text, dark ? 0.55 : 0.6),
            withAlpha(text, dark ? 0.14 : 0.1),
            dark ? NotchStyle::systemOrange() : QColor(0xC9, 0x5A, 0x00),
            dark ? NotchStyle::systemCyan() : QColor(0x00, 0x86, 0xB3),
            dark ? NotchStyle::systemIndigo() : QColor(0x4B, 0x47, 0xC8)};
}

QFont WeatherPalette::headline() { return Font::system(14, QFont::DemiBold); }

QFont WeatherPalette::subheadline(QFont::Weight weight) { return Font::system(12, weight); }

QFont WeatherPalette::body() { return Font::system(13); }

QFont WeatherPalette::caption(QFont::Weight weight, bool monospacedDigits)
{
    return Font::system(11, weight, monospacedDigits ? Font::Option::MonospacedDigits : Font::Options{});
}

QFont WeatherPalette::smallCaption(bool monospacedDigits)
{
    return Font::system(10, QFont::Normal, monospacedDigits ? Font::Option::MonospacedDigits : Font::Options{});
}
