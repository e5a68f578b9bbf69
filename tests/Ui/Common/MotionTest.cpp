/*
 * Checks how long an animation runs under given preferences and which curve it follows. The
 * duration tests fill a fresh Preferences, ask for a duration and compare it with a worked-out
 * value; reduced motion is tested as a separate step on top of that rule. The curve test pins the
 * control points, then compares the resulting QEasingCurve with bezierAt, which solves the same
 * curve on its own, so a mistake in the conversion shows up.
 */
#include "Ui/Common/Motion.h"

#include "Models/Preferences.h"
#include "TestSupport/NonFinite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Independent evaluation of a cubic Bézier timing curve: solve x(u) = t by bisection, return y(u).
double bezierAt(const Motion::CubicBezier &c, double t)
{
    // The end points are fixed at 0 and 1, so the first Bernstein term vanishes and the last is
    // plain u³. One formula therefore serves both x and y.
    const auto coordinate = [](double p1, double p2, double u) {
        const double v = 1 - u;
        return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
    };
    double lo = 0;
    double hi = 1;
    // Bisection needs x(u) to rise with u, which holds while both x control values lie in 0...1.
    // For (0.32, 0.72, 0, 1) and t = 0.5 the first middle gives x(0.5) = 0.245, too small, so lo
    // moves up to 0.5.
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2;
        (coordinate(c.x1, c.x2, mid) < t ? lo : hi) = mid;
    }
    return coordinate(c.y1, c.y2, (lo + hi) / 2);
}

} // namespace

TEST(MotionTest, DurationFollowsSpeedTextAndAnimationSpeed)
{
    // The expected value is the base duration divided by the clamped factor: "fast" at 2.0 gives
    // 0.12 / 2 = 0.06, and at 0.1 the factor rises to 0.25 and gives 0.12 / 0.25 = 0.48. An
    // instant change stays 0 whatever the factor.
    const struct
    {
        const char *hudSpeed;
        bool hud;
        double animationSpeed;
        double expected;
    } cases[] = {
        // Non-HUD changes ignore the speed text, "instant" included.
        {"smooth", false, 1.0, 0.22},
        {"instant", false, 1.0, 0.22},
        {"instant", false, 2.0, 0.11},
        {"fast", false, 1.0, 0.22},
        // HUD changes follow it.
        {"smooth", true, 1.0, 0.22},
        {"fast", true, 1.0, 0.12},
        {"fast", true, 2.0, 0.06},
        {"instant", true, 1.0, 0.0},
        {"instant", true, 0.1, 0.0},
        {"instant", true, NaN, 0.0},
        {"sluggish", true, 1.0, 0.22}, // unknown text counts as smooth
        // The speed factor is clamped to 0.25...2; not a number counts as 0.25.
        {"smooth", false, 0.1, 0.88},
        {"smooth", false, 0.25, 0.88},
        {"smooth", false, 0.5, 0.44},
        {"smooth", false, 3.0, 0.11},
        {"smooth", false, Inf, 0.11},
        {"smooth", false, -Inf, 0.88},
        {"smooth", false, NaN, 0.88},
        {"fast", true, 0.1, 0.48},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hudSpeed << " hud " << c.hud << " speed " << c.animationSpeed);
        Preferences p;
        p.hudSpeed = QString::fromLatin1(c.hudSpeed);
        p.animationSpeed = c.animationSpeed;
        EXPECT_NEAR(Motion::duration(p, c.hud, std::nullopt), c.expected, 1e-12);
    }
}

TEST(MotionTest, KindTakesItsOwnSpeedUnlessGlobal)
{
    // The fields differ on purpose, so each result tells which one was read: brightness says
    // "global" and falls back to hudSpeed, giving 0, while lock keeps its own 0.22.
    Preferences p;
    p.hudSpeed = QStringLiteral("instant");
    p.volumeHUDSpeed = QStringLiteral("fast");
    p.brightnessHUDSpeed = QStringLiteral("global");
    p.lockHUDSpeed = QStringLiteral("smooth");
    EXPECT_DOUBLE_EQ(Motion::duration(p, true, HUDKind::volume), 0.12);
    EXPECT_DOUBLE_EQ(Motion::duration(p, true, HUDKind::brightness), 0.0);
    EXPECT_DOUBLE_EQ(Motion::duration(p, true, HUDKind::lock), 0.22);
    EXPECT_DOUBLE_EQ(Motion::duration(p, true, std::nullopt), 0.0);
    // Without the HUD flag the kind does not matter.
    EXPECT_DOUBLE_EQ(Motion::duration(p, false, HUDKind::brightness), 0.22);
}

TEST(MotionTest, ReducedMotionMakesEveryChangeImmediate)
{
    Preferences p;
    // Half speed doubles 0.22 to 0.44, so a zero below can only come from reduced motion. Either
    // the last argument or the preference is enough.
    p.animationSpeed = 0.5;
    EXPECT_DOUBLE_EQ(Motion::effectiveDuration(p, false, std::nullopt, false), 0.44);
    EXPECT_DOUBLE_EQ(Motion::effectiveDuration(p, false, std::nullopt, true), 0.0);
    EXPECT_DOUBLE_EQ(Motion::effectiveDuration(p, true, HUDKind::battery, true), 0.0);
    p.reduceMotion = true;
    EXPECT_DOUBLE_EQ(Motion::effectiveDuration(p, false, std::nullopt, false), 0.0);
    EXPECT_DOUBLE_EQ(Motion::effectiveDuration(p, true, HUDKind::volume, false), 0.0);
    // The plain rule does not know about reduced motion; its callers decide.
    EXPECT_DOUBLE_EQ(Motion::duration(p, false, std::nullopt), 0.44);
}

TEST(MotionTest, CurvesHaveTheirControlPoints)
{
    EXPECT_EQ(Motion::timingFunction, (Motion::CubicBezier{0.32f, 0.72f, 0.0f, 1.0f}));
    EXPECT_EQ(Motion::contentFadeTimingFunction, (Motion::CubicBezier{0.23f, 1.0f, 0.32f, 1.0f}));
    EXPECT_EQ(Motion::audioBarRestHeights, (std::array<double, 5>{7, 13, 18, 11, 6}));

    for (const Motion::CubicBezier &c : {Motion::timingFunction, Motion::contentFadeTimingFunction}) {
        const QEasingCurve curve = c.easingCurve();
        EXPECT_EQ(curve.type(), QEasingCurve::BezierSpline);
        EXPECT_NEAR(curve.valueForProgress(0), 0, 1e-6);
        EXPECT_NEAR(curve.valueForProgress(1), 1, 1e-6);
        // The tolerance leaves room for the two ways of solving x(u) = t numerically.
        for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            SCOPED_TRACE(t);
            EXPECT_NEAR(curve.valueForProgress(t), bezierAt(c, t), 2e-3);
        }
    }
    // Both are strong ease-outs: most of the way covered by half time.
    EXPECT_GT(Motion::timingFunction.easingCurve().valueForProgress(0.5), 0.85);
}
