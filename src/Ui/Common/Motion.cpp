/*
 * Computes how long a panel change animates and builds its easing curve. The functions keep no
 * state: the preferences and the system's reduced-motion setting are passed in on each call, so a
 * change takes effect at the next call.
 */
#include "Ui/Common/Motion.h"

#include "Models/Preferences.h"

#include <QtCore/QPointF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double StandardDuration = 0.22;
constexpr double FastDuration = 0.12;
constexpr double SlowestFactor = 0.25;
constexpr double FastestFactor = 2.0;

} // namespace

QEasingCurve Motion::CubicBezier::easingCurve() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // Only the end point is given because an easing spline always begins at (0, 0).
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double Motion::speedFactor(double animationSpeed)
{
    // Comparisons with NaN are false, so std::clamp would let it through to the division.
    if (std::isnan(animationSpeed)) {
        return SlowestFactor;
    }
    return std::clamp(animationSpeed, SlowestFactor, FastestFactor);
}

double Motion::duration(const Preferences &preferences, bool hud, std::optional<HUDKind> kind)
{
    double base = StandardDuration;
    if (hud) {
        const HUDSpeed speed = preferences.speedChoice(kind);
        if (speed == HUDSpeed::instant) {
            base = 0;
        } else if (speed == HUDSpeed::fast) {
            base = FastDuration;
        }
    }
    // An instant HUD stays at 0 at any speed, while a fast one takes 0.12 / 2 = 0.06 at the top
    // speed and 0.12 / 0.25 = 0.48 at the lowest.
    return base / speedFactor(preferences.animationSpeed);
}

double Motion::effectiveDuration(const Preferences &preferences, bool hud, std::optional<HUDKind> kind,
                                 bool systemReducesMotion)
{
    // Either source alone is enough to switch the animation off.
    if (preferences.reduceMotion || systemReducesMotion) {
        return 0;
    }
    return duration(preferences, hud, kind);
}
