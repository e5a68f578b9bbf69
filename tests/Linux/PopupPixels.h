#pragma once

#include <QtCore/QRect>
#include <QtGui/QImage>

#include <functional>

// Where `after` shows a menu or popover of the panel that `before` did not: the bounds of the
// pixels that changed to the popups' dark grey (neither the panel's black nor a window's light
// colour), empty when none did. Pixels inside `ignored` (where the pointer is drawn) do not count.
QRect popupPixels(const QImage &before, const QImage &after, const QRect &ignored = QRect());

// The screen `shoot` takes once it has shown the same in every shot for a second: a stall of a
// loaded machine between two shots of a moving panel does not last that long, where a pause of a
// fraction of a second would pass for rest. The last shot when it never rests within the time.
QImage settledScreen(const std::function<QImage()> &shoot, int timeoutMs = 20000);
