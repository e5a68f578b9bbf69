/*
 * Keeps up to three child widgets of a row in step with its content: the bars or the live
 * waveform, and the artwork. Each call to place() looks up the item for a view, then makes,
 * updates or deletes that view, so views live on between calls while their item remains. The row
 * is their Qt parent and deletes those still there when it goes, so no destructor is needed here.
 */
#include "Ui/Notch/CompactRowChildViews.h"

#include "Ui/Media/Artwork.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/LiveWaveformView.h"

#include <optional>
#include <utility>

CompactRowChildViews::CompactRowChildViews(QWidget &row, const Clock &clock, Scheduler &scheduler)
    : m_row(row),
      m_clock(clock),
      m_scheduler(scheduler)
{
}

void CompactRowChildViews::place(const CompactRowContent &content, const QList<QRectF> &leading,
                                 const QList<QRectF> &trailing)
{
    // The first item of a kind on either side gets the child view; without one it goes.
    const auto find = [&](CompactRowItem::Kind kind) -> std::optional<std::pair<const CompactRowItem *, QRectF>> {
        // Items and rects are matched by index, and the search stops at the shorter list. The
        // pointer returned leads into `content` and is good only during this call.
        const auto search =
            [kind](const CompactRowSide &side,
                   const QList<QRectF> &rects) -> std::optional<std::pair<const CompactRowItem *, QRectF>> {
            for (qsizetype i = 0; i < side.items.size() && i < rects.size(); ++i) {
                if (side.items.at(i).kind == kind)
                    return std::pair(&side.items.at(i), rects.at(i));
            }
            return std::nullopt;
        };
        if (auto found = search(content.leading, leading))
            return found;
        return search(content.trailing, trailing);
    };
    const auto bars = find(CompactRowItem::Kind::bars);
    if (bars && bars->first->waveform) {
        // A view stays with the panel it was made for, since configure() passes only the playing
        // state and colour; another panel therefore needs a new view.
        if (m_waveform && &m_waveform->panel() != bars->first->waveform) {
            delete m_waveform;
            m_waveform = nullptr;
        }
        if (!m_waveform)
            m_waveform = new LiveWaveformView(*bars->first->waveform, bars->first->playing, bars->first->color, &m_row);
        m_waveform->configure(bars->first->playing, bars->first->color);
        m_waveform->setGeometry(bars->second.toAlignedRect());
        m_waveform->show();
    } else if (m_waveform) {
        delete m_waveform;
        m_waveform = nullptr;
    }
    // Bars and waveform share one item kind and exclude each other: when the item changes from one
    // to the other, this call makes the new view and deletes the old.
    if (bars && !bars->first->waveform) {
        if (!m_bars)
            m_bars = new AudioBars(m_clock, m_scheduler, &m_row);
        m_bars->configure(bars->first->playing, bars->first->reduceMotion, bars->first->color);
        // toAlignedRect() rounds outwards to whole pixels: x 10.5 and width 20 become x 10 and
        // width 21, so no edge is cut.
        m_bars->setGeometry(bars->second.toAlignedRect());
        m_bars->show();
    } else if (m_bars) {
        delete m_bars;
        m_bars = nullptr;
    }
    if (const auto artwork = find(CompactRowItem::Kind::artwork)) {
        const CompactRowItem &item = *artwork->first;
        if (!m_artwork)
            m_artwork = new Artwork(item.size, item.radius, &m_row);
        m_artwork->setGeometrySize(item.size, item.radius);
        m_artwork->setReduceMotion(item.reduceMotion);
        m_artwork->setSystemReduceMotion(item.systemReduceMotion);
        m_artwork->setInput(item.thumbnail, item.text.isEmpty() ? std::nullopt : std::optional(item.text));
        // Only the position comes from the rect, as the size was set from the item above.
        m_artwork->move(artwork->second.toAlignedRect().topLeft());
        m_artwork->show();
    } else if (m_artwork) {
        delete m_artwork;
        m_artwork = nullptr;
    }
}
