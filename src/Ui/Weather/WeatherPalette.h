#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

class QPalette;

// The colours and text styles the weather views share. The lock screen draws them light on its
// black panel; the weather card takes them from its own dark palette.
struct WeatherPalette
{
    QColor primary;
    QColor secondary;
    QColor quaternary; // faint fills: tracks of bars
    QColor orange;
    QColor cyan;
    QColor indigo;

    static WeatherPalette lockScreen();
    static WeatherPalette from(const QPalette &palette);

    // The desktop text styles of the card, in logical pixels.
    static QFont headline();
    static QFont subheadline(QFont::Weight weight = QFont::Normal);
    static QFont body();
    static QFont caption(QFont::Weight weight = QFont::Normal, bool monospacedDigits = false);
    static QFont smallCaption(bool monospacedDigits = false);
};
