/*
 * Checks which screen stays active when several show the same part of the desktop. Each case lists
 * screens, gives the id of the main one and the ids that should remain active. The marking changes
 * a copy of the list in place, so the untouched case can then show that nothing but the flag
 * differs. Screens share a place when their whole frames are equal.
 */
#include "Platform/Desktop/MirroredScreens.h"

#include <gtest/gtest.h>

namespace {

DisplayDescription screen(quint32 id, QRectF frame, bool builtIn = false, bool active = true)
{
    DisplayDescription d;
    d.id = id;
    d.frame = frame;
    d.isBuiltIn = builtIn;
    d.isActive = active;
    return d;
}

// Keeps the order of the list, and the comparison with the expected ids depends on that order.
QList<quint32> activeIds(const QList<DisplayDescription> &screens)
{
    QList<quint32> ids;
    for (const DisplayDescription &d : screens) {
        if (d.isActive)
            ids.append(d.id);
    }
    return ids;
}

} // namespace

TEST(MirroredScreensTest, EachPlaceKeepsOneScreenTheMainOneElseABuiltInOneElseTheFirst)
{
    const QRectF left(0, 0, 1920, 1080);
    const QRectF right(1920, 0, 1920, 1080);
    struct Case
    {
        const char *name;
        QList<DisplayDescription> screens;
        // May match no screen in the list, as 0 and 7 do below; the choice then falls to a
        // built-in screen, else to the first.
        quint32 mainId;
        QList<quint32> active;
    };
    // In the case of three at one place, screens 1, 3 and 4 share a frame and 4 is the main one,
    // while 2 stands alone, which leaves 2 and 4.
    const Case cases[] = {
        {"side by side", {screen(1, left), screen(2, right)}, 1, {1, 2}},
        {"a mirror: the first", {screen(1, left), screen(2, left)}, 0, {1}},
        {"a mirror: the main one though later", {screen(1, left), screen(2, left)}, 2, {2}},
        {"a mirror: the built-in one", {screen(1, left), screen(2, left, true)}, 7, {2}},
        {"the main one before a built-in one", {screen(1, left, true), screen(2, left)}, 2, {2}},
        {"three at one place beside a fourth",
         {screen(1, left), screen(2, right), screen(3, left), screen(4, left)},
         4,
         {2, 4}},
        // A screen of another size at the same corner shows other parts of the desktop.
        {"overlapping, not the same", {screen(1, left), screen(2, QRectF(0, 0, 1280, 720))}, 1, {1, 2}},
        // An inactive screen neither stands for a place nor is brought back.
        {"inactive stays inactive", {screen(1, left, false, false), screen(2, left)}, 1, {2}},
        {"empty frames are not places", {screen(1, QRectF()), screen(2, QRectF())}, 1, {1, 2}},
    };
    for (const Case &c : cases) {
        QList<DisplayDescription> screens = c.screens;
        MirroredScreens::markSecondaries(screens, c.mainId);
        EXPECT_EQ(activeIds(screens), c.active) << c.name;
        // Nothing but the flag changes.
        for (qsizetype i = 0; i < screens.size(); ++i) {
            DisplayDescription before = c.screens.at(i);
            // Taking over the new flag leaves it out of the comparison, which then covers the
            // other members.
            before.isActive = screens.at(i).isActive;
            EXPECT_EQ(screens.at(i), before) << c.name;
        }
    }
}
