#pragma once

#include "Ui/Notch/CompactRowChildViews.h"
#include "Ui/Notch/CompactRowContent.h"
#include "Ui/Notch/CompactRowForecast.h"
#include "Ui/Notch/CompactRowMeasure.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <optional>
#include <utility>

class Clock;
class LiveWaveformView;
class Artwork;
class AudioBars;
class X11Strip;
class QPainter;
class QWindow;
class Scheduler;

// A compact row of the collapsed panel, drawn rather than laid out from child widgets so the
// row can be rebuilt on every store change cheaply (only the pulsing playback bars and the cross-fading artwork are children).
// Beside the notch: a leading part that fills the width left of a clear gap exactly as wide as
// the notch, the gap, and a trailing part that fills the width right of it; nothing is drawn
// over the notch. Below the notch (the song-change peek): one row of items under the cut-out.
// The row composes its pieces: CompactRowMeasure sizes the items, CompactRowLayout places them,
// CompactRowPainter draws them and CompactRowChildViews keeps the items that are views; the row
// itself decides what a change redraws and shows it, through Qt or its own window.
class CompactRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactRow)
public:
    using Line = CompactRowLine;
    using Item = CompactRowItem;
    using Side = CompactRowSide;
    using Content = CompactRowContent;

    // The clock and scheduler drive the playback bars' pulse.
    CompactRow(const Content &content, const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(const Content &content);

    // What lies beneath the row where the view beneath knows it: `color`, opaque, everywhere
    // inside `area` (in the row's coordinates) at least `margin` from its edge.
    struct Backdrop
    {
        QColor color;
        QPainterPath area;
        double margin = 0;

        bool operator==(const Backdrop &) const = default;
    };
    // Over a known backdrop a change of a few drawn items (a countdown's next second) reaches
    // the screen through a small window of the row's own, without Qt's repaint and flush of the
    // panel around it; without one the row paints through Qt alone.
    void setBackdrop(const std::optional<Backdrop> &backdrop);
    const std::optional<Backdrop> &backdrop() const { return m_backdrop; }
    // Part of the row shows through its own window now.
    bool drawsOnOwnWindow() const;
    // That part, in the row's coordinates; empty while Qt paints all of the row.
    QRect ownWindowArea() const { return m_ownArea; }

    // Contents the row is expected to show soon (a countdown's coming seconds), drawn now in one
    // go while the row shows through its own window, so that showing one of them later measures
    // and paints nothing. Only those that keep every place of the content shown now are drawn;
    // a content that is none of them drops them all, as does anything that changes how the row
    // would look (its backdrop, place, size or window).
    void prepare(const QList<Content> &upcoming);
    // Prepared contents not shown yet.
    qsizetype preparedCount() const { return m_forecast.count(); }
    // prepare() would be taken up now: the row shows through its own window, few prepared
    // contents are left, and the last ones were of use.
    bool wantsUpcoming() const;
    // At most this many are drawn at once; fewer than LowPrepared left asks for more.
    static constexpr qsizetype MostPrepared = CompactRowForecast::MostPrepared;
    static constexpr qsizetype LowPrepared = CompactRowForecast::LowPrepared;

    // Where each part is drawn in a row of this size.
    QRectF leadingRect() const;
    QRectF gapRect() const;
    QRectF trailingRect() const;
    // Where each item of a side is drawn, in item order.
    QList<QRectF> itemRects(const Side &side, const QRectF &area, bool trailing) const;
    QList<QRectF> leadingItemRects() const;
    QList<QRectF> trailingItemRects() const;
    // The playback bars, while an item asks for them.
    AudioBars *bars() const { return m_children.bars(); }
    // The live waveform, while an item asks for it.
    LiveWaveformView *liveWaveform() const { return m_children.liveWaveform(); }
    // The artwork view, while an item asks for it.
    Artwork *artwork() const { return m_children.artwork(); }

    // The natural width of an item and its height.
    QSizeF itemSize(const Item &item) const;
    // An item that gives up width (with "…") before the others when the part is short.
    static bool isFlexible(const Item &item);

    static constexpr double LineSymbolSpacing = CompactRowMeasure::LineSymbolSpacing;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Where each side's items are drawn at the row's size now.
    struct Placed
    {
        QSize size;
        QList<QRectF> leading;
        QList<QRectF> trailing;
    };
    const Placed &placed() const;

    static bool sameFrame(const Content &before, const Content &after);
    // Where `after` draws other pixels than `before` in places that both keep.
    static QRect changedArea(const Content &before, const Content &after, const Placed &placesBefore,
                             const Placed &placesAfter);
    void paintRow(QPainter &painter, const Content &content, const Placed &places, const QRect &dirty) const;
    void placeChildren();
    // The top-level window the own window may show `area` of the row in; null where it would
    // show anything other than Qt's painting of the row there.
    QWindow *ownWindowHost(const QRect &area);
    // `content` over the backdrop at `area`, into `frame` (sized in device pixels for `ratio`).
    void renderOwnFrame(QImage &frame, const Content &content, const QRect &area, qreal ratio) const;
    // Shows `changed` (with what the own window showed already) through the row's own window;
    // false where that window would show anything other than Qt's painting of the row.
    bool drawOnOwnWindow(const QRect &changed);
    // Shows `content`'s prepared picture, if any still matches the row on screen.
    bool showPrepared(const Content &content);
    // Back to Qt's painting of the whole row.
    void leaveOwnWindow();
    void followAncestors(bool follow);

    Content m_content;
    // Measuring the texts is most of a change's cost: once per content and size.
    mutable std::optional<Placed> m_placed;
    CompactRowMeasure m_measure;
    CompactRowChildViews m_children;
    std::optional<Backdrop> m_backdrop;
    // Part of the row known to lie inside the backdrop's area.
    QRect m_backdropCovers;
    X11Strip *m_strip = nullptr;
    QRect m_ownArea;
    QImage m_ownFrame;
    // Pictures of contents to come, on the X server.
    CompactRowForecast m_forecast;
    // The views up to the window while the own window shows: moving any of them moves the row.
    QList<QPointer<QWidget>> m_followed;
};
