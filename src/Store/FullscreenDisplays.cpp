/*
 * Finds the displays the frontmost application covers by first keeping the bounds of the windows
 * that count, then testing each display against them, with no state kept between calls.
 */
#include "Store/FullscreenDisplays.h"

#include <cmath>

namespace {

bool isFinite(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

bool counts(const FullscreenDisplays::Window &window, qint64 frontmostPid)
{
    if (!window.ownerPid || *window.ownerPid != frontmostPid) {
        return false;
    }
    if (!window.layer || *window.layer != 0) {
        return false;
    }
    // Written as a negated "greater than" so that a NaN alpha is rejected along with zero; "alpha
    // <= 0" would let it through.
    if (window.alpha && !(*window.alpha > 0)) {
        return false;
    }
    // A window that passes has its bounds set, which the caller relies on when it dereferences
    // them.
    return window.bounds && isFinite(*window.bounds);
}

bool fills(const QRectF &window, const QRectF &display)
{
    // Each of the four values may be off by the tolerance, limit included. For a display at 0, 0
    // sized 1440 by 900, a window at 0, 1 sized 1440 by 899 fills it; one at 0, 25 sized 1440 by
    // 875 does not.
    constexpr double t = FullscreenDisplays::Tolerance;
    return std::abs(window.x() - display.x()) <= t && std::abs(window.y() - display.y()) <= t
        && std::abs(window.width() - display.width()) <= t && std::abs(window.height() - display.height()) <= t;
}

} // namespace

QSet<quint32> FullscreenDisplays::fullscreenSizedDisplays(const QList<Display> &displays,
                                                          std::optional<qint64> frontmostPid, qint64 ownPid,
                                                          const std::optional<QList<Window>> &windows)
{
    QSet<quint32> result;
    if (!frontmostPid || *frontmostPid == ownPid || !windows) {
        return result;
    }
    QList<QRectF> candidates;
    for (const Window &window : *windows) {
        if (counts(window, *frontmostPid)) {
            candidates.append(*window.bounds);
        }
    }
    for (const Display &display : displays) {
        for (const QRectF &bounds : std::as_const(candidates)) {
            if (fills(bounds, display.bounds)) {
                result.insert(display.id);
                break;
            }
        }
    }
    return result;
}
