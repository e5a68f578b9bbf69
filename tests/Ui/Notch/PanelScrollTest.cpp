#include "Ui/Notch/PanelScroll.h"

#include <QtGui/QWheelEvent>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using Gesture = PanelScroll::Gesture;
using Event = PanelScroll::Event;

Event trackpad(double dx, double dy, double t)
{
    Event e;
    e.precise = true;
    e.deltaX = dx;
    e.deltaY = dy;
    e.timestamp = t;
    return e;
}

Event wheel(double dx, double dy, double t)
{
    Event e;
    e.deltaX = dx;
    e.deltaY = dy;
    e.timestamp = t;
    return e;
}

std::vector<std::optional<Gesture>> feed(PanelScroll &scroll, const std::vector<Event> &events)
{
    std::vector<std::optional<Gesture>> out;
    for (const Event &e : events) {
        out.push_back(scroll.consume(e));
    }
    return out;
}

} // namespace

TEST(PanelScrollTest, SingleEventsAgainstTheThresholds)
{
    struct Case
    {
        const char *name;
        Event event;
        std::optional<Gesture> expected;
    };
    const Case cases[] = {
        {"wheel line -3 makes -30 points and expands", wheel(0, -3, 10), Gesture::expand},
        {"trackpad -3 points is too little", trackpad(0, -3, 10), std::nullopt},
        {"vertical 20 collapses", trackpad(0, 20, 10), Gesture::collapse},
        {"vertical 19.9 does nothing", trackpad(0, 19.9, 10), std::nullopt},
        {"horizontal -28 is next tab", trackpad(-28, 0, 10), Gesture::nextTab},
        {"horizontal 28 is previous tab", trackpad(28, 0, 10), Gesture::previousTab},
        {"horizontal 27.9 does nothing", trackpad(27.9, 0, 10), std::nullopt},
        // 1.25 times the other axis is not enough: the axis must outweigh it strictly.
        {"diagonal at exactly 1.25 does nothing", trackpad(30, 24, 10), std::nullopt},
        {"horizontal just past 1.25 wins", trackpad(30.1, 24, 10), Gesture::previousTab},
        {"vertical past 1.25 wins", trackpad(10, -20, 10), Gesture::expand},
        {"non-finite delta counts as nothing", trackpad(std::numeric_limits<double>::quiet_NaN(), 25, 10),
         Gesture::collapse},
    };
    for (const Case &c : cases) {
        PanelScroll scroll;
        EXPECT_EQ(scroll.consume(c.event), c.expected) << c.name;
    }
}

TEST(PanelScrollTest, OneActionPerGestureUntilItEndsOrPauses)
{
    PanelScroll scroll;
    Event begin = trackpad(-10, 3, 1.0);
    begin.begins = true;
    // Horizontal -30 against vertical 10: next tab once, then nothing more in the same gesture.
    // (Times are binary fractions so the gaps are exact.)
    const auto results = feed(
        scroll,
        {begin, trackpad(-10, 3, 1.0625), trackpad(-10, 4, 1.125), trackpad(-40, 0, 1.1875), trackpad(0, -40, 1.25)});
    EXPECT_EQ(results,
              (std::vector<std::optional<Gesture>>{std::nullopt, std::nullopt, Gesture::nextTab, std::nullopt,
                                                   std::nullopt}));

    // A pause longer than 0.3 seconds starts a new gesture...
    EXPECT_EQ(scroll.consume(trackpad(-30, 0, 1.5625)), Gesture::nextTab);
    // ...a shorter one does not.
    EXPECT_EQ(scroll.consume(trackpad(-30, 0, 1.8125)), std::nullopt);
}

TEST(PanelScrollTest, EndAndMomentumNeverTrigger)
{
    PanelScroll scroll;
    EXPECT_EQ(scroll.consume(trackpad(-10, 0, 1.0)), std::nullopt);

    Event end = trackpad(-50, 0, 1.0625);
    end.ends = true;
    EXPECT_EQ(scroll.consume(end), std::nullopt);
    EXPECT_EQ(scroll.x, 0);
    EXPECT_TRUE(scroll.triggered);

    // A flick's momentum right after the end adds nothing, however large.
    Event momentum = trackpad(-200, 0, 1.125);
    momentum.momentum = true;
    EXPECT_EQ(scroll.consume(momentum), std::nullopt);
    EXPECT_EQ(scroll.lastTime, 1.0);

    // Further events shortly after the end belong to the ended gesture...
    EXPECT_EQ(scroll.consume(trackpad(-40, 0, 1.1875)), std::nullopt);
    // ...until a new one begins.
    Event begin = trackpad(-40, 0, 1.25);
    begin.begins = true;
    EXPECT_EQ(scroll.consume(begin), Gesture::nextTab);
}

TEST(PanelScrollTest, ReadsWheelEvents)
{
    // A mouse wheel: angle only, one notch of three lines upwards.
    QWheelEvent notch(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    notch.setTimestamp(2500);
    const Event fromNotch = Event::fromWheelEvent(notch, 3);
    EXPECT_FALSE(fromNotch.precise);
    EXPECT_DOUBLE_EQ(fromNotch.deltaY, -3);
    EXPECT_DOUBLE_EQ(fromNotch.timestamp, 2.5);
    PanelScroll scroll;
    EXPECT_EQ(scroll.consume(fromNotch), Gesture::expand);

    // A trackpad: pixel deltas in points, with its phases.
    QWheelEvent pad(QPointF(5, 5), QPointF(5, 5), QPoint(-7, 2), QPoint(-56, 16), Qt::NoButton, Qt::NoModifier,
                    Qt::ScrollBegin, false);
    const Event fromPad = Event::fromWheelEvent(pad, 3);
    EXPECT_TRUE(fromPad.precise);
    EXPECT_TRUE(fromPad.begins);
    EXPECT_DOUBLE_EQ(fromPad.deltaX, -7);
    EXPECT_DOUBLE_EQ(fromPad.deltaY, 2);

    QWheelEvent momentum(QPointF(5, 5), QPointF(5, 5), QPoint(-7, 0), QPoint(-56, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::ScrollMomentum, false);
    EXPECT_TRUE(Event::fromWheelEvent(momentum, 3).momentum);
    QWheelEvent end(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(), Qt::NoButton, Qt::NoModifier, Qt::ScrollEnd,
                    false);
    EXPECT_TRUE(Event::fromWheelEvent(end, 3).ends);
}
