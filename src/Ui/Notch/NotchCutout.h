#pragma once

#include <QtCore/QSizeF>

struct Preferences;

// The notch cut-out a panel is laid out and drawn around: the camera housing of the display,
// enlarged to the notch size preferences while a notch is simulated.
class NotchCutout final
{
public:
    NotchCutout() = delete;

    // physical is the hardware notch in points, zero where there is none. Negative and
    // non-finite dimensions count as 0. Without simulateNotch the physical size is returned;
    // with it each dimension is at least the clamped preference (width 120...400, 190 when not
    // finite; height 24...64, 32 when not finite), so a real housing always sets the minimum.
    static QSizeF resolve(const QSizeF &physical, const Preferences &preferences);
};
