/*
 * Cleans the hardware dimensions first, then lets each compete with its clamped preference, so a
 * simulated notch can enlarge a real one but not shrink it.
 */
#include "Ui/Notch/NotchCutout.h"

#include "Models/Preferences.h"

#include <algorithm>
#include <cmath>

namespace {

double sanitized(double length) { return std::isfinite(length) && length > 0 ? length : 0; }

double simulated(double preference, double minimum, double maximum, double fallback)
{
    // Infinity takes the fallback, not the maximum: finiteness is tested before the clamp.
    return std::isfinite(preference) ? std::clamp(preference, minimum, maximum) : fallback;
}

} // namespace

QSizeF NotchCutout::resolve(const QSizeF &physical, const Preferences &preferences)
{
    const double width = sanitized(physical.width());
    const double height = sanitized(physical.height());
    if (!preferences.simulateNotch) {
        return QSizeF(width, height);
    }
    return QSizeF(std::max(width, simulated(preferences.notchWidth, 120, 400, 190)),
                  std::max(height, simulated(preferences.notchHeight, 24, 64, 32)));
}
