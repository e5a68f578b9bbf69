#include "Ui/Notch/NotchRegion.h"

#include "Ui/Notch/WindowShaper.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t KeptCorners = 4;
// Pixels beyond a curve's end in each corner box: the rasterised curve may round outwards.
constexpr int Margin = 2;

} // namespace

QRegion NotchRegion::rasterised(const NotchShape &shape, const QRect &rect)
{
    if (rect.isEmpty()) {
        return QRegion();
    }
    return WindowShaper::region(shape.path(QRectF(rect)));
}

const NotchRegion::Corners &NotchRegion::corners(const NotchShape &shape, const NotchShape::Attached &metrics)
{
    const auto same = [&](const Corners &kept) {
        return kept.floating == shape.floating && kept.metrics.bottomRadius == metrics.bottomRadius
            && kept.metrics.flare == metrics.flare;
    };
    const auto found = std::find_if(m_kept.begin(), m_kept.end(), same);
    if (found != m_kept.end()) {
        return *found;
    }
    Corners made;
    made.floating = shape.floating;
    made.metrics = metrics;
    const double b = metrics.bottomRadius;
    const double f = metrics.flare;
    // Attached: the flare and the bottom curve side by side along the top and bottom, the flare
    // above the wall. Floating: a rounded corner of the radius at each end.
    made.width = int(std::ceil(b + f)) + Margin;
    made.top = int(std::ceil(shape.floating ? b : f)) + Margin;
    made.bottom = int(std::ceil(b)) + Margin;
    const QRectF small(0, 0, 2 * made.width + 1, made.top + made.bottom + 1);
    // One run a row: the region is the runs' list, made for each size without merging regions.
    made.rows.assign(std::size_t(small.height()), {-1, -1});
    bool runs = true;
    for (const QRect &part : WindowShaper::region(shape.path(small, metrics))) {
        for (int y = part.top(); y <= part.bottom() && runs; ++y) {
            auto &row = made.rows[std::size_t(y)];
            runs = row.first < 0;
            row = {part.left(), int(small.width()) - 1 - part.right()};
        }
    }
    if (!runs || std::any_of(made.rows.begin(), made.rows.end(), [](const auto &row) { return row.first < 0; })) {
        made.rows.clear();
    }
    if (m_kept.size() >= KeptCorners) {
        m_kept.erase(m_kept.begin());
    }
    m_kept.push_back(std::move(made));
    return m_kept.back();
}

QRegion NotchRegion::of(const NotchShape &shape, const QRect &rect)
{
    if (rect.isEmpty()) {
        return QRegion();
    }
    // Rasterised where the body sits, a curve's points could round either way: the same cut
    // wherever it sits.
    const auto whole = [&] { return rasterised(shape, QRect(QPoint(0, 0), rect.size())).translated(rect.topLeft()); };
    const NotchShape::Attached metrics = shape.metrics(QRectF(rect));
    if (!std::isfinite(metrics.bottomRadius) || !std::isfinite(metrics.flare) || metrics.bottomRadius > 4096
        || metrics.flare > 4096) {
        return whole();
    }
    const Corners &c = corners(shape, metrics);
    const int w = c.width;
    // Too small for straight runs between the corners, or an outline of more than one run in a
    // row: the whole outline it is.
    if (c.rows.empty() || rect.width() < 2 * w + 1 || rect.height() < c.top + c.bottom + 1) {
        return whole();
    }
    const int middleHeight = rect.height() - c.top - c.bottom;
    // Row by row: the small outline's top rows, its middle row drawn down, its bottom rows; rows
    // alike become one rectangle.
    std::vector<QRect> rects;
    const auto add = [&](const std::pair<int, int> &row, int y, int height) {
        const QRect run(rect.left() + row.first, y, rect.width() - row.first - row.second, height);
        if (!rects.empty() && rects.back().left() == run.left() && rects.back().right() == run.right()
            && rects.back().bottom() + 1 == y) {
            rects.back().setBottom(y + height - 1);
        } else if (!run.isEmpty()) {
            rects.push_back(run);
        }
    };
    for (int y = 0; y < c.top; ++y) {
        add(c.rows[std::size_t(y)], rect.top() + y, 1);
    }
    add(c.rows[std::size_t(c.top)], rect.top() + c.top, middleHeight);
    for (int y = 0; y < c.bottom; ++y) {
        add(c.rows[std::size_t(c.top + 1 + y)], rect.top() + c.top + middleHeight + y, 1);
    }
    QRegion out;
    out.setRects(rects.data(), int(rects.size()));
    return out;
}
