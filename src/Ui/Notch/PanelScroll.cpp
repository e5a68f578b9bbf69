/*
 * Translates wheel events into a common form and sums their deltas until one axis passes its
 * threshold and clearly outweighs the other. The triggered flag then swallows the rest of the
 * gesture until a begin event or a pause clears it.
 */
#include "Ui/Notch/PanelScroll.h"

#include <QtGui/QWheelEvent>

#include <cmath>

PanelScroll::Event PanelScroll::Event::fromWheelEvent(const QWheelEvent &event, int wheelScrollLines)
{
    Event result;
    switch (event.phase()) {
    case Qt::ScrollBegin:
        result.begins = true;
        break;
    case Qt::ScrollEnd:
        result.ends = true;
        break;
    case Qt::ScrollMomentum:
        result.momentum = true;
        break;
    case Qt::NoScrollPhase:
    case Qt::ScrollUpdate:
        break;
    }
    const QPoint pixels = event.pixelDelta();
    result.precise = !pixels.isNull();
    if (result.precise) {
        result.deltaX = pixels.x();
        result.deltaY = pixels.y();
    } else {
        // One notch is 120 eighths of a degree and scrolls the desktop's number of lines.
        const QPoint angle = event.angleDelta();
        result.deltaX = angle.x() / 120.0 * wheelScrollLines;
        result.deltaY = angle.y() / 120.0 * wheelScrollLines;
    }
    result.timestamp = static_cast<double>(event.timestamp()) / 1000.0;
    return result;
}

std::optional<PanelScroll::Gesture> PanelScroll::consume(const Event &event)
{
    if (event.ends) {
        x = 0;
        y = 0;
        // Set although nothing fired, so stray events after the lift add up to nothing until a new
        // gesture starts.
        triggered = true;
        return std::nullopt;
    }
    if (event.momentum) {
        return std::nullopt;
    }
    // A wheel without phases reports no begin, so the pause is what separates its gestures.
    // Swallowed events still move lastTime on: a wheel turned without a break fires once.
    if (event.begins || event.timestamp - lastTime > GesturePause) {
        x = 0;
        y = 0;
        triggered = false;
    }
    lastTime = event.timestamp;
    if (triggered) {
        return std::nullopt;
    }
    const double factor = event.precise ? 1 : LineFactor;
    // A non-finite delta would poison the gesture for good; it counts as no movement.
    x += std::isfinite(event.deltaX) ? event.deltaX * factor : 0;
    y += std::isfinite(event.deltaY) ? event.deltaY * factor : 0;

    const double ax = std::abs(x);
    const double ay = std::abs(y);
    // A sum of x 30 and y 20 changes the tab, as 30 exceeds 1.25 * 20 = 25. With y 25 neither axis
    // wins and the sums keep growing.
    if (ax >= HorizontalThreshold && ax > Dominance * ay) {
        triggered = true;
        return x >= 0 ? Gesture::previousTab : Gesture::nextTab;
    }
    if (ay >= VerticalThreshold && ay > Dominance * ax) {
        triggered = true;
        return y < 0 ? Gesture::expand : Gesture::collapse;
    }
    return std::nullopt;
}
