/*
 * Works out how large the panel should be for the store's state, where content sits in the body
 * and which area a change of body needs drawn again. Sizes start from a floor made of preferences,
 * cut-out height and fixed minimums, and the state on show raises it with terms of its own.
 * Nothing is kept between calls.
 */
#include "Ui/Notch/NotchLayout.h"

#include "Models/Preferences.h"
#include "Store/Store.h"
#include "Ui/Notch/NotchCutout.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

constexpr double MinimumWidth = 160;
constexpr double MinimumHeight = 32;

double largest(std::initializer_list<double> values) { return std::max(values); }

} // namespace

QSizeF NotchLayout::presentationCutout(const Store &store, std::optional<QSizeF> physical)
{
    // A cut-out passed in replaces the store's physical size even when it is 0 by 0; the
    // preferences are applied to either one.
    const QSizeF size = physical.value_or(QSizeF(store.physicalNotchWidth(), store.physicalNotchHeight()));
    return NotchCutout::resolve(size, store.preferences());
}

QSizeF NotchLayout::desiredSize(const Store &store, std::optional<QSizeF> cutout, std::optional<bool> expanded)
{
    const Preferences &p = store.preferences();
    const QSizeF c = presentationCutout(store, cutout);
    const double cw = c.width();
    const double ch = c.height();
    const double w0 = std::max(p.notchWidth, MinimumWidth);
    const double h0 = largest({p.notchHeight, ch, MinimumHeight});
    // Width terms that apply only around a real or simulated cut-out.
    const auto around = [cw](double extra) { return cw > 0 ? cw + extra : 0.0; };

    // An explicit value wins over the store, so the size of the other state can be asked for
    // without switching to it.
    if (expanded.value_or(store.isExpanded())) {
        const double width = largest({w0, cw + 80, 440});
        // Around a cut-out 190 wide this gives 440 unless w0 is larger; cw + 80 takes over only
        // once the cut-out is wider than 360.
        double extra = 260; // files, timer, or no tab at all
        if (const std::optional<Tab> tab = store.visibleTab()) {
            switch (*tab) {
            case Tab::media:
                extra = p.expandedLayoutChoice() == ExpandedLayout::duo ? 240 : 205;
                break;
            case Tab::calendar:
                extra = 235;
                break;
            case Tab::files:
            case Tab::timer:
                break;
            }
        }
        return QSizeF(width, std::max(h0, ch + extra));
    }
    const CompactPresence &presence = store.compactPresence();
    if (presence.hud) {
        return QSizeF(largest({w0, 310, around(240)}), std::max(h0, 40.0));
    }
    if (presence.peek) {
        return QSizeF(largest({w0, cw + 80, 360}), std::max(h0, ch + 56));
    }
    switch (presence.activity) {
    case CompactActivity::media:
        // A second visible activity needs more room: with a cut-out of 190 and a smaller w0, media
        // alone is 330 wide, and 410 beside a timer or calendar.
        if (presence.isVisible(CompactActivity::timer) || presence.isVisible(CompactActivity::calendar)) {
            return QSizeF(largest({w0, 300, around(220)}), h0);
        }
        return QSizeF(largest({w0, 250, around(140)}), h0);
    case CompactActivity::calendar:
        return QSizeF(largest({w0, 300, around(200)}), h0);
    case CompactActivity::timer:
        return QSizeF(largest({w0, 250, around(145)}), h0);
    case CompactActivity::clock:
        break;
    }
    return QSizeF(std::max(w0, around(160)), h0);
}

QRect NotchLayout::contentRect(const QSizeF &size, const QRectF &body)
{
    const int w = int(std::lround(size.width()));
    const int h = int(std::lround(size.height()));
    // Centres the content on the body, at the top of the view. A body at 10.5, 300 wide, with
    // content 250 wide gives 35.5, floored to 35; floor also rounds a negative offset to the left,
    // where a plain cast would go right.
    return QRect(int(std::floor((2 * body.left() + body.width() - w) / 2)), 0, w, h);
}

QRegion NotchLayout::changedBand(const NotchShape &shape, const QRectF &before, const QRectF &after, double edgeWidth)
{
    const auto corner = [&shape](const QRectF &r) {
        if (shape.floating) {
            return NotchShape::floatingCornerRadius(r, shape.radius);
        }
        const NotchShape::Attached metrics = NotchShape::attachedMetrics(r, shape.radius);
        return metrics.bottomRadius + metrics.flare;
    };
    // The larger corner of the two bodies plus the edge, rounded up, with 2 to spare because
    // toAlignedRect() rounds outwards: a corner of 20 and an edge of 1 give 23.
    const int inset = int(std::ceil(std::max(corner(before), corner(after)) + edgeWidth)) + 2;
    const QRect changed = before.united(after).toAlignedRect();
    // An attached body gets no margin at its top. When the overlap is too small for the insets,
    // the rectangle comes out empty and the whole union counts as changed.
    const QRect kept = before.intersected(after).toAlignedRect().adjusted(inset, shape.floating ? inset : 0, -inset,
                                                                          -inset);
    return kept.isEmpty() ? QRegion(changed) : QRegion(changed) - QRegion(kept);
}
