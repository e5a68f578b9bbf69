#include "Ui/Notch/BarsBackdrop.h"

#include "Ui/Media/AudioBars.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/Notch/NotchContentPieces.h"

#include <algorithm>

void BarsBackdrop::update(QWidget &view, NotchContentPieces &pieces, const QPainterPath &body, double edgeWidth,
                          double surfaceOpacity)
{
    using Piece = NotchContentPieces::Piece;
    Piece &current = pieces.current();
    std::vector<Piece> &outgoing = pieces.outgoing();
    // Only where the body's black is all there is beneath: settled content drawn at full
    // opacity (in the expanded panel, its section too), with the bars clear of the edge.
    const auto *frame = qobject_cast<const ExpandedFrame *>(current.widget.data());
    const bool settled = !current.still.isActive() && surfaceOpacity >= 1
        && (!current.mode.expanded || (frame && frame->isSettled()));
    // The row's own drawing covers what lies over the body too: nothing may be leaving there.
    const bool alone = settled
        && std::none_of(outgoing.begin(), outgoing.end(), [](const Piece &piece) { return piece.widget; });
    const double edge = edgeWidth + 1;
    QWidget *const self = &view;
    const auto assign = [&](Piece &piece, bool allowed) {
        // Searching the content's tree on every frame of a fade is what costs. Bars start
        // without a backdrop, so content whose bars were all cleared stays so until it may have
        // one again.
        if (!piece.widget || (!allowed && piece.barsPlain)) {
            return;
        }
        const auto *button = qobject_cast<CompactButton *>(piece.widget.data());
        if (auto *row = button ? qobject_cast<CompactRow *>(button->row()) : nullptr) {
            const QPointF place = row->mapTo(self, QPoint(0, 0));
            row->setBackdrop(allowed && alone
                                 ? std::optional(CompactRow::Backdrop{QColor(Qt::black), body.translated(-place), edge})
                                 : std::nullopt);
        }
        for (AudioBars *bars : piece.widget->findChildren<AudioBars *>()) {
            const QRectF area =
                QRectF(QRect(bars->mapTo(self, QPoint(0, 0)), bars->size())).adjusted(-edge, -edge, edge, edge);
            const bool black = allowed && bars->isVisibleTo(self) && body.contains(area);
            bars->setBackdrop(black ? std::optional(QColor(Qt::black)) : std::nullopt);
        }
        piece.barsPlain = !allowed;
    };
    assign(current, settled);
    for (Piece &piece : outgoing) {
        assign(piece, false);
    }
}
