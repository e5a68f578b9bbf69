#pragma once

#include "Ui/Notch/CompactRowContent.h"

#include <QtCore/QList>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtGui/QWindow>

#include <cstdint>
#include <utility>

class X11Strip;

// Pictures of the contents a compact row expects to show soon (a countdown's coming seconds),
// kept on the X server, all of one area of the row at one place in one window; and how many
// changes to let pass before drawing such pictures again after a set none was shown of, so that
// a forecast that keeps failing costs next to nothing.
class CompactRowForecast final
{
public:
    // At most this many are drawn at once; fewer than LowPrepared left asks for more.
    static constexpr qsizetype MostPrepared = 60;
    static constexpr qsizetype LowPrepared = 4;

    // Pictures not shown yet.
    qsizetype count() const { return m_pictures.size(); }
    // A change of content went by: a waiting forecast comes one closer.
    void passChange();
    // Few pictures are left and no wait holds the next set back.
    bool wantsMore() const;

    // Starts a new set, once the old one is dropped.
    void begin() { m_used = false; }
    void keep(const CompactRowContent &content, std::uint32_t picture);
    // Where the set's pictures show: `area` of the row at `place` (device pixels) in `window`.
    void settle(const QRect &area, QPoint place, QWindow *window, qreal ratio);

    // The index of `content`'s picture; -1 without one.
    qsizetype find(const CompactRowContent &content) const;
    std::uint32_t picture(qsizetype index) const { return m_pictures.at(index).second; }
    const QRect &area() const { return m_area; }
    QPoint place() const { return m_place; }
    QWindow *window() const { return m_window; }
    qreal ratio() const { return m_ratio; }

    // The picture at `index` was shown on `strip`.
    void shown(qsizetype index, X11Strip &strip);
    // Frees every picture. missed: a content none of them foresaw came; where none of them was
    // shown, the next set is drawn only some changes later.
    void drop(X11Strip *strip, bool missed);
    // The next forecast waits longer.
    void backOff();

private:
    QList<std::pair<CompactRowContent, std::uint32_t>> m_pictures;
    QRect m_area;
    QPoint m_place;
    QPointer<QWindow> m_window;
    qreal m_ratio = 0;
    // One of the present pictures was shown.
    bool m_used = false;
    // Changes of content to let pass before preparing again, after pictures none were shown
    // of; doubled on each such waste.
    int m_wait = 0;
    int m_pause = 0;
};
