/*
 * Runs NotchCutout::resolve over a table of hardware notch sizes and preferences. The preferred
 * size counts only while simulation is on; it is then held to 120 to 400 wide and 24 to 64 high,
 * and a larger hardware notch wins over it.
 */
#include "Ui/Notch/NotchCutout.h"

#include "Models/Preferences.h"

#include <gtest/gtest.h>

#include <limits>

TEST(NotchCutoutTest, ResolvesPhysicalAndSimulatedNotch)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // Infinity is not clamped to the upper limit: an infinite preferred height gives 32, not 64.
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // A negative or non-finite side counts as 0.
        QSizeF physical;
        bool simulate;
        double notchWidth;
        double notchHeight;
        QSizeF expected;
    } cases[] = {
        // Without simulation the sanitised hardware notch is the cut-out.
        {{200, 38}, false, 300, 50, {200, 38}},
        {{0, 0}, false, 300, 50, {0, 0}},
        {{-5, NaN}, false, 190, 32, {0, 0}},
        {{Inf, -Inf}, false, 190, 32, {0, 0}},
        // Simulation clamps the preferences and never shrinks a real housing.
        {{0, 0}, true, 500, 10, {400, 24}},
        {{0, 0}, true, 100, 70, {120, 64}},
        {{0, 0}, true, 190, 32, {190, 32}},
        {{200, 38}, true, 150, 30, {200, 38}},
        {{200, 38}, true, 260, 44, {260, 44}},
        {{0, 0}, true, NaN, Inf, {190, 32}},
        {{-5, NaN}, true, 150, 30, {150, 30}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.physical.width() << "x" << c.physical.height() << " simulate "
                                        << c.simulate << " prefs " << c.notchWidth << "x" << c.notchHeight);
        Preferences p;
        p.simulateNotch = c.simulate;
        p.notchWidth = c.notchWidth;
        p.notchHeight = c.notchHeight;
        const QSizeF r = NotchCutout::resolve(c.physical, p);
        // NaN equals nothing, so one that got through resolve would fail here.
        EXPECT_DOUBLE_EQ(r.width(), c.expected.width());
        EXPECT_DOUBLE_EQ(r.height(), c.expected.height());
    }
}
