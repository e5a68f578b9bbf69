#pragma once

#include <QtCore/QRect>
#include <QtGui/QImage>

// Where `after` shows a menu or popover of the panel that `before` did not: the bounds of the
// pixels that changed to the popups' dark grey (neither the panel's black nor a window's light
// colour), empty when none did. Pixels inside `ignored` (where the pointer is drawn) do not count.
QRect popupPixels(const QImage &before, const QImage &after, const QRect &ignored = QRect());
