#pragma once

#include "Models/HUD.h"

#include <QtCore/QEasingCurve>

#include <array>
#include <optional>

struct Preferences;

// How long panel changes animate and along which curves, shared by the panel windows and the
// views inside them so that a window and its content move together.
class Motion final
{
public:
    Motion() = delete;

    // A cubic Bézier timing curve from (0, 0) to (1, 1), given by its two inner control
    // points in single precision.
    struct CubicBezier
    {
        float x1;
        float y1;
        float x2;
        float y2;

        QEasingCurve easingCurve() const;
        bool operator==(const CubicBezier &) const = default;
    };

    // The panel's frame animation and the notch view's main animation.
    static constexpr CubicBezier timingFunction{0.32f, 0.72f, 0.0f, 1.0f};
    // Cross-fades of artwork and content.
    static constexpr CubicBezier contentFadeTimingFunction{0.23f, 1.0f, 0.32f, 1.0f};
    // Heights in points of the five playback-indicator bars at rest, left to right.
    static constexpr std::array<double, 5> audioBarRestHeights{7, 13, 18, 11, 6};

    // Seconds a panel change animates. A change that shows or hides a HUD follows the HUD
    // speed of its kind ("instant" 0, "fast" 0.12, otherwise 0.22); any other change takes
    // 0.22. Either is divided by animationSpeed clamped to 0.25...2 (not a number: 0.25).
    static double duration(const Preferences &preferences, bool hud, std::optional<HUDKind> kind);

    // duration(), or 0 when motion is reduced by the preference or the system setting.
    static double effectiveDuration(const Preferences &preferences, bool hud, std::optional<HUDKind> kind,
                                    bool systemReducesMotion);

    // animationSpeed as a divisor: clamped to 0.25...2, not a number counting as 0.25.
    static double speedFactor(double animationSpeed);
};
