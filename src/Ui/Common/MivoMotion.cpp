/*
 * Turns the user's preferences into animation lengths in seconds and control points into Qt easing
 * curves. effectiveDuration() settles reduced motion first and otherwise defers to duration(),
 * which picks a base time and divides it by speedFactor().
 */
#include "Ui/Common/MivoMotion.h"

#include "Models/MivoPreferences.h"

#include <QtCore/QPointF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double StandardDuration = 0.22;
constexpr double FastDuration = 0.12;
constexpr double SlowestFactor = 0.25;
constexpr double FastestFactor = 2.0;

} // namespace

QEasingCurve MivoMotion::CubicBezier::easingCurve() const
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The spline starts at (0, 0) implicitly; the segment has to end at (1, 1) for a complete
    // easing curve.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double MivoMotion::speedFactor(double animationSpeed)
{
    // std::clamp would hand a NaN straight back, and the duration would then be NaN too.
    if (std::isnan(animationSpeed)) {
        return SlowestFactor;
    }
    return std::clamp(animationSpeed, SlowestFactor, FastestFactor);
}

double MivoMotion::duration(const MivoPreferences &preferences, bool hud, std::optional<HUDKind> kind)
{
    double base = StandardDuration;
    if (hud) {
        const MivoHUDSpeed speed = preferences.speedChoice(kind);
        if (speed == MivoHUDSpeed::instant) {
            base = 0;
        } else if (speed == MivoHUDSpeed::fast) {
            base = FastDuration;
        }
    }
    // The factor is at least 0.25, so this cannot divide by zero: 0.22 becomes 0.88 at the slowest
    // and 0.11 at the fastest.
    return base / speedFactor(preferences.animationSpeed);
}

double MivoMotion::effectiveDuration(const MivoPreferences &preferences, bool hud, std::optional<HUDKind> kind,
                                     bool systemReducesMotion)
{
    if (preferences.reduceMotion || systemReducesMotion) {
        return 0;
    }
    return duration(preferences, hud, kind);
}
