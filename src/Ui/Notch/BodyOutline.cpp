/*
 * Turns the store's preferences and expansion into a shape and an edge, and keeps the last surface
 * built from them. shape() and edge() are worked out afresh on each call; surface() compares them
 * and the rectangle with the kept copy and rebuilds it only when something differs. mask() hangs
 * its region on that same copy, so a rebuilt surface starts without one.
 */
#include "Ui/Notch/BodyOutline.h"

#include "Models/Preferences.h"
#include "Store/Store.h"
#include "Ui/Notch/NotchLayout.h"

#include <algorithm>

BodyOutline::BodyOutline(const Store &store, std::optional<QSizeF> cutout) : m_store(store), m_cutout(cutout) { }

bool BodyOutline::setContrast(Contrast contrast)
{
    if (m_contrast == contrast) {
        return false;
    }
    // The kept surface needs no reset here: the new contrast gives another edge, and surface()
    // rebuilds on that.
    m_contrast = contrast;
    return true;
}

NotchShape BodyOutline::shape() const
{
    const double radius = m_store.preferences().cornerRadius;
    NotchShape shape;
    shape.radius = m_store.isExpanded() ? std::max(radius, ExpandedMinimumRadius) : radius;
    shape.floating = NotchLayout::presentationCutout(m_store, m_cutout).height() <= 0;
    return shape;
}

BodyOutline::Edge BodyOutline::edgeFor(bool contrastOutlinePreference, Contrast contrast, bool expanded)
{
    const bool increased = contrast == Contrast::increased;
    if (contrastOutlinePreference || increased) {
        return Edge{QColor::fromRgbF(1, 1, 1, increased ? 1.0f : 0.45f), 2, true};
    }
    return Edge{QColor::fromRgbF(1, 1, 1, expanded ? 0.085f : 0.035f), 0.6, false};
}

BodyOutline::Edge BodyOutline::edge() const
{
    return edgeFor(m_store.preferences().showContrastOutline, m_contrast, m_store.isExpanded());
}

const BodyOutline::Surface &BodyOutline::surface(const QRectF &body) const
{
    const NotchShape shape = this->shape();
    const Edge edge = this->edge();
    if (!m_surface || !(m_surface->shape == shape) || m_surface->rect != body || m_surface->edge != edge) {
        // There is one slot, so asking for another rectangle overwrites what earlier returned
        // references point to.
        m_surface = Surface{shape, body, edge, shape.path(body), std::nullopt};
    }
    return *m_surface;
}

const QRegion &BodyOutline::mask(const QRectF &rect)
{
    const Surface &body = surface(rect);
    if (!body.mask) {
        // The body lies on whole pixels.
        body.mask = m_region.of(body.shape, body.rect.toAlignedRect());
    }
    return *body.mask;
}
