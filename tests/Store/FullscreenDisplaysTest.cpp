/*
 * Checks which displays count as covered by a full-screen window, given the displays, the
 * frontmost process, the program's own process and a window list. All of these are plain values,
 * so no real windows or screens are needed. A window counts for a display if it belongs to the
 * frontmost process, lies on layer 0, is not fully transparent and matches the display's bounds
 * closely. The result is a set of display ids, so the order of the windows does not matter.
 */
#include "Store/FullscreenDisplays.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Window = FullscreenDisplays::Window;

constexpr qint64 Player = 4242;
constexpr qint64 Self = 100;

// The second display begins at the first one's right edge and 200 points above it. A match
// therefore has to compare positions in the shared coordinates, negative ones included, and not
// just sizes.
const QList<FullscreenDisplays::Display> TwoDisplays{
    {1, QRectF(0, 0, 1512, 982)},
    {2, QRectF(1512, -200, 1920, 1080)},
};

// The defaults describe a window that counts, so a row below spells out only what it changes. Rows
// without an owner, layer or bounds build a Window directly, because this helper takes those as
// plain values.
Window appWindow(QRectF bounds, qint64 pid = Player, qint64 layer = 0, std::optional<double> alpha = 1.0)
{
    return Window{pid, layer, alpha, bounds};
}

} // namespace

TEST(FullscreenDisplaysTest, MatchesDisplaysFilledByTheFrontmostApplication)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // The tolerance includes a difference of 1 in position and size and excludes 2: a width of
    // 1510 against 1512 fails. Missing values are not treated alike: without an owner, layer or
    // bounds the window is dropped, but a missing alpha counts as visible. An alpha of 0.01 is
    // enough, while 0 and NaN are not.
    const struct
    {
        const char *name;
        QList<Window> windows;
        QSet<quint32> expected;
    } cases[] = {
        {"exact", {appWindow({0, 0, 1512, 982})}, {1}},
        {"half a point off", {appWindow({0.5, -0.5, 1511.5, 982.5})}, {1}},
        {"one point off", {appWindow({1513, -201, 1919, 1081})}, {2}},
        {"two points off", {appWindow({0, 0, 1510, 982})}, {}},
        {"both displays", {appWindow({1512, -200, 1920, 1080}), appWindow({0, 0, 1512, 982})}, {1, 2}},
        {"ordinary window", {appWindow({100, 100, 800, 600})}, {}},
        {"other application", {appWindow({0, 0, 1512, 982}, 7)}, {}},
        {"layer 1", {appWindow({0, 0, 1512, 982}, Player, 1)}, {}},
        {"fully transparent", {appWindow({0, 0, 1512, 982}, Player, 0, 0.0)}, {}},
        {"alpha not a number", {appWindow({0, 0, 1512, 982}, Player, 0, NaN)}, {}},
        {"alpha missing", {appWindow({0, 0, 1512, 982}, Player, 0, std::nullopt)}, {1}},
        {"faint", {appWindow({0, 0, 1512, 982}, Player, 0, 0.01)}, {1}},
        {"owner missing", {Window{std::nullopt, 0, 1.0, QRectF(0, 0, 1512, 982)}}, {}},
        {"layer missing", {Window{Player, std::nullopt, 1.0, QRectF(0, 0, 1512, 982)}}, {}},
        {"bounds missing", {Window{Player, 0, 1.0, std::nullopt}}, {}},
        {"bounds not finite", {appWindow({0, 0, NaN, 982})}, {}},
        // A dropped window does not hide a counting one.
        {"mixed", {appWindow({0, 0, 1512, 982}, Player, 1), appWindow({1512, -200, 1920, 1080})}, {2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FullscreenDisplays::fullscreenSizedDisplays(TwoDisplays, Player, Self, c.windows), c.expected);
    }
}

TEST(FullscreenDisplaysTest, NothingIsHiddenWithoutAForeignFrontmostApplicationOrWindowList)
{
    // This window fills display 1 exactly, so in the next two checks its size is no reason for the
    // empty result; the frontmost process is.
    const QList<Window> selfFullscreen{appWindow({0, 0, 1512, 982}, Self)};
    EXPECT_TRUE(FullscreenDisplays::fullscreenSizedDisplays(TwoDisplays, Self, Self, selfFullscreen).isEmpty());
    EXPECT_TRUE(FullscreenDisplays::fullscreenSizedDisplays(TwoDisplays, std::nullopt, Self, selfFullscreen).isEmpty());
    EXPECT_TRUE(FullscreenDisplays::fullscreenSizedDisplays(TwoDisplays, Player, Self, std::nullopt).isEmpty());
    EXPECT_TRUE(
        FullscreenDisplays::fullscreenSizedDisplays({}, Player, Self, QList<Window>{appWindow({0, 0, 1512, 982})})
            .isEmpty());
}
