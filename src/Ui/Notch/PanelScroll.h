#pragma once

#include <optional>

class QWheelEvent;

// Accumulates one scroll gesture over a notch panel and turns it into at most one action:
// a horizontal swipe changes the tab, a vertical one expands or collapses. Trackpad deltas are
// points; mouse-wheel deltas are lines and count ten points each. Momentum never triggers, and
// a gesture starts afresh when it begins, or after a pause of more than 0.3 seconds.
struct PanelScroll
{
    enum class Gesture { nextTab, previousTab, expand, collapse };

    // One scroll event, as far as the accumulator cares.
    struct Event
    {
        // The fingers touched down (a new gesture).
        bool begins = false;
        // The fingers lifted or the gesture was cancelled.
        bool ends = false;
        // Inertial scrolling after the fingers lifted.
        bool momentum = false;
        // Deltas in points (trackpad); otherwise in wheel lines.
        bool precise = false;
        // Same sign as the system's scrolling deltas: positive y scrolls the content down.
        double deltaX = 0;
        double deltaY = 0;
        // Seconds on a monotonic clock.
        double timestamp = 0;

        // wheelScrollLines: lines one wheel notch scrolls (the desktop's setting).
        static Event fromWheelEvent(const QWheelEvent &event, int wheelScrollLines);
    };

    double x = 0;
    double y = 0;
    double lastTime = 0;
    bool triggered = false;

    // Takes one event into account; the action it completes, if any.
    std::optional<Gesture> consume(const Event &event);
    // Forgets the gesture in progress.
    void reset() { *this = PanelScroll(); }

    // Points a horizontal or vertical swipe needs, and how much it must outweigh the other axis.
    static constexpr double HorizontalThreshold = 28;
    static constexpr double VerticalThreshold = 20;
    static constexpr double Dominance = 1.25;
    // Seconds of quiet after which the next event starts a new gesture.
    static constexpr double GesturePause = 0.3;
    // Points per wheel line.
    static constexpr double LineFactor = 10;

    bool operator==(const PanelScroll &) const = default;
};
