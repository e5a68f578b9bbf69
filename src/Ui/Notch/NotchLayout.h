#pragma once

#include "Ui/Notch/NotchShape.h"

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QRegion>

#include <optional>

class Store;

// The notch panel's sizes and the areas a change of its outline touches: how large the panel is
// for what the store shows, where content hangs in the body, and which band of the window a new
// body rectangle draws again. Pure arithmetic over the store's preferences, so the panel
// controller can size a window before any view exists.
class NotchLayout final
{
public:
    NotchLayout() = delete;

    // The notch the content keeps clear: the physical size (or the store's measured one)
    // resolved against the preferences, so a simulated notch counts.
    static QSizeF presentationCutout(const Store &store, std::optional<QSizeF> physical);
    // The size the panel needs for what the store shows now, or for the given expansion.
    // Not rounded; the panel aligns its frame to device pixels.
    static QSizeF desiredSize(const Store &store, std::optional<QSizeF> cutout, std::optional<bool> expanded);
    // Content of size hung from the top edge and centred on body.
    static QRect contentRect(const QSizeF &size, const QRectF &body);
    // What a body moving from before to after draws again: the band between the two rectangles,
    // with the corners and the edge (of edgeWidth) of both.
    static QRegion changedBand(const NotchShape &shape, const QRectF &before, const QRectF &after, double edgeWidth);
};
