#pragma once

#include "Ui/Notch/NotchBody.h"
#include "Ui/Notch/NotchRegion.h"
#include "Ui/Notch/NotchShape.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <optional>

class Store;

// The outline of the notch panel's body and the edge drawn over it, as the preferences, the
// expansion and the contrast setting ask: its shape, its path in a rectangle and the pixels that
// path covers. The path and the pixels are kept until the shape, the rectangle or the edge
// changes, since painting, masking and hit tests all ask for them on every frame.
//
// Main thread only. The store must outlive it.
class BodyOutline final
{
public:
    // The system's contrast setting; this desktop reports none, so it stays standard unless set.
    enum class Contrast { standard, increased };
    using Edge = NotchBody::Edge;

    // The body as drawn for one shape, rectangle and edge; the mask region is made on demand.
    struct Surface
    {
        NotchShape shape;
        QRectF rect;
        Edge edge;
        QPainterPath path;
        mutable std::optional<QRegion> mask;
    };

    static constexpr double ExpandedMinimumRadius = 24;

    BodyOutline(const Store &store, std::optional<QSizeF> cutout);

    Contrast contrast() const { return m_contrast; }
    // Whether the contrast changed.
    bool setContrast(Contrast contrast);

    // The corner-radius preference (at least 24 while expanded), floating when there is no
    // cut-out to hang from.
    NotchShape shape() const;
    // Strong (2 points) under the contrast-outline preference or increased contrast, faint
    // otherwise, a little brighter while expanded.
    static Edge edgeFor(bool contrastOutlinePreference, Contrast contrast, bool expanded);
    Edge edge() const;
    // The body filling rect as drawn now.
    const Surface &surface(const QRectF &rect) const;
    // The pixels the body filling rect (on whole pixels) covers.
    const QRegion &mask(const QRectF &rect);

private:
    const Store &m_store;
    std::optional<QSizeF> m_cutout;
    Contrast m_contrast = Contrast::standard;
    mutable std::optional<Surface> m_surface;
    NotchRegion m_region;
};
