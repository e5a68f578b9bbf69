/*
 * Decides whether lock-screen widgets show and where on a screen the widget goes. showsWidgets()
 * needs every condition to hold, and a lock state that is not known counts as not locked.
 * widgetFrame() fits the requested size into a vertical band, centres it, pushes it back inside
 * the band and then rounds the edges outwards to device pixels.
 */
#include "Ui/LockScreen/LockScreenRules.h"

#include "Models/Preferences.h"
#include "Models/SystemState.h"

#include <algorithm>
#include <cmath>

namespace {

// The finite test is needed because std::clamp hands a NaN back unchanged. An infinite request
// also takes the fallback, not the nearest limit.
double clampedOr(double value, double low, double high, double fallback)
{
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

// Floor and ceiling that ignore the rounding noise of the scale multiplication, so an edge
// that lies on a device pixel does not grow by a whole pixel.
double pixelFloor(double value) { return std::floor(value + 1e-7); }

double pixelCeil(double value) { return std::ceil(value - 1e-7); }

} // namespace

bool LockScreenRules::hasSectionContent(const Preferences &preferences)
{
    return preferences.enableMedia || preferences.enableCalendar || preferences.enableWeather
        || preferences.enableBattery || preferences.enableFocus || preferences.enableBluetooth;
}

bool LockScreenRules::showsWidgets(const Presence &presence, const Preferences &preferences,
                                   const CompactPresence::System &system)
{
    return presence.windowsAboveLockScreen && presence.started && presence.sessionActive
        && presence.currentSessionActive && !presence.screensAsleep && preferences.enablePrivateAPIs
        && preferences.showOnLockScreen && system.lockKnown && system.locked && hasSectionContent(preferences);
}

std::optional<QRectF> LockScreenRules::widgetFrame(const LockScreenLayout &layout, const QRectF &screenFrame,
                                                   double backingScaleFactor)
{
    if (!std::isfinite(screenFrame.x()) || !std::isfinite(screenFrame.y()) || !std::isfinite(screenFrame.width())
        || !std::isfinite(screenFrame.height()))
        return std::nullopt;
    const double minY = screenFrame.y();
    const double height = screenFrame.height();
    const double maxY = minY + height;

    // On a screen 1000 high the band runs from 360 to 760. At a height of 400 the fixed minimums
    // apply, the band shrinks to 180..300, and its 120 points are too few for a widget.
    const double low = minY + std::max(0.36 * height, 180.0);
    const double high = maxY - std::max(0.24 * height, 100.0);

    const double w = std::min(clampedOr(layout.width, MinimumWidth, MaximumWidth, 460), screenFrame.width() - 64);
    const double h = std::min(clampedOr(layout.height, MinimumHeight, MaximumHeight, 250), high - low);
    // Written so that a NaN from a degenerate screen also gives no frame.
    if (!(w >= MinimumWidth) || !(h >= MinimumHeight))
        return std::nullopt;

    const double center = minY + height * clampedOr(layout.verticalCenterFraction, 0.45, 0.65, 0.55);
    double y = center - h / 2;
    // The height never exceeds the band, so both limits can hold at once. On a screen 500 high the
    // band is 180..380 and h is 200; the centre of 275 gives y = 175, which is moved up to 180.
    y = std::max(y, low);
    y = std::min(y, high - h);
    const double x = screenFrame.center().x() - w / 2;

    // A scale that is not finite or is below 1 counts as 1, which also rules out dividing by zero.
    // At scale 2 a left edge of 530.25 becomes 1060.5 pixels, is floored to 1060 and ends up at
    // 530.
    const double scale = std::isfinite(backingScaleFactor) ? std::max(backingScaleFactor, 1.0) : 1.0;
    const double left = pixelFloor(x * scale) / scale;
    const double bottom = pixelFloor(y * scale) / scale;
    const double right = pixelCeil((x + w) * scale) / scale;
    const double top = pixelCeil((y + h) * scale) / scale;
    return QRectF(left, bottom, right - left, top - bottom);
}
