/*
 * Paints an arch in two layers, a faint dashed track and a solid elapsed part, with an optional
 * symbol where the solid part ends. The geometry lives in static functions of a size and a
 * progress, so painting works it out afresh for the widget's current area. The elapsed part is a
 * polyline sampled from the same curve that arch() draws.
 */
#include "Ui/Weather/DaylightArc.h"

#include "Ui/Common/Symbol.h"

#include <QtCore/QLineF>
#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Samples = 96;

// NaN is tested first because std::clamp would pass it through: its comparisons with NaN are all
// false.
double clampedProgress(double progress) { return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0); }

// At t = 0.5 the height is h/4 - h/2 + h/4 = 0, so the curve just touches the upper edge although
// its control point lies at -h. arch() uses the same three points; change both together or the
// solid line leaves the track.
QPointF curvePoint(const QSizeF &size, double t)
{
    // The quadratic from (0, h) through the control point (w/2, -h) to (w, h).
    const double w = size.width();
    const double h = size.height();
    const double u = 1 - t;
    return {2 * u * t * (w / 2) + t * t * w, u * u * h + 2 * u * t * (-h) + t * t * h};
}

} // namespace

DaylightArc::DaylightArc(double progress, bool showsPosition, const QColor &color, QWidget *parent)
    : QWidget(parent),
      m_progress(progress),
      m_showsPosition(showsPosition),
      m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QPainterPath DaylightArc::arch(const QSizeF &size)
{
    QPainterPath path(QPointF(0, size.height()));
    path.quadTo(QPointF(size.width() / 2, -size.height()), QPointF(size.width(), size.height()));
    return path;
}

QPainterPath DaylightArc::elapsed(const QSizeF &size, double progress)
{
    const double t = clampedProgress(progress);
    QPainterPath path;
    if (t <= 0)
        return path;
    // Trimmed by length, not by the curve's parameter: the arch is faster near its ends.
    QPointF points[Samples + 1];
    double lengths[Samples + 1] = {0};
    for (int i = 0; i <= Samples; ++i) {
        points[i] = curvePoint(size, double(i) / Samples);
        if (i > 0)
            lengths[i] = lengths[i - 1] + QLineF(points[i - 1], points[i]).length();
    }
    // The loop looks for the first sample at or past this length and cuts that segment. With
    // lengths 10 and 14 around a target of 11, the share is 0.25 of the segment.
    const double target = lengths[Samples] * t;
    path.moveTo(points[0]);
    for (int i = 1; i <= Samples; ++i) {
        if (lengths[i] >= target) {
            const double span = lengths[i] - lengths[i - 1];
            // An area of zero size makes every length 0, and the fallback of 1 avoids dividing by
            // zero.
            const double share = span > 0 ? (target - lengths[i - 1]) / span : 1;
            path.lineTo(points[i - 1] + (points[i] - points[i - 1]) * share);
            return path;
        }
        path.lineTo(points[i]);
    }
    return path;
}

QPointF DaylightArc::markCentre(const QSizeF &size, double progress)
{
    const QPainterPath part = elapsed(size, progress);
    return part.isEmpty() ? QPointF(0, size.height()) : part.currentPosition();
}

void DaylightArc::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF area = size();

    QColor track = m_color;
    track.setAlphaF(0.25f);
    QPen dashed(track, 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setMiterLimit(10);
    // Dash lengths are in pen widths: 3 points on, 3 off.
    dashed.setDashPattern({1.5, 1.5});
    dashed.setDashOffset(0);
    painter.strokePath(arch(area), dashed);

    const QPainterPath part = elapsed(area, m_progress);
    if (!part.isEmpty())
        painter.strokePath(part, QPen(m_color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

    if (m_showsPosition) {
        const QPointF centre = markCentre(area, m_progress);
        Symbol::paint(painter, QRectF(centre - QPointF(MarkSize / 2, MarkSize / 2), QSizeF(MarkSize, MarkSize)),
                      u"sun.max.fill", m_color, MarkSize);
    }
}
