#include "Ui/Notch/CompactRow.h"

#include "Ui/Common/ViewTree.h"
#include "Ui/Common/X11Strip.h"
#include "Ui/Notch/CompactRowLayout.h"
#include "Ui/Notch/CompactRowPainter.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

QSizeF CompactRow::itemSize(const Item &item) const { return m_measure.itemSize(item); }

bool CompactRow::isFlexible(const Item &item) { return CompactRowMeasure::isFlexible(item); }

// --- Row

CompactRow::CompactRow(const Content &content, const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_content(content),
      m_children(*this, clock, scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Drawn over the panel's black body: no background of its own.
    setAttribute(Qt::WA_TranslucentBackground);
    placeChildren();
}

void CompactRow::setContent(const Content &content)
{
    if (m_content == content) {
        return;
    }
    m_forecast.passChange();
    if (showPrepared(content)) {
        return;
    }
    // A content that none foresaw: the forecast failed.
    m_forecast.drop(m_strip, true);
    const Content previous = m_content;
    const Placed before = placed();
    const bool frame = sameFrame(previous, content);
    if (frame && m_measure.keepsPlaces(previous, content)) {
        // Every item keeps its size, so every item keeps its place and the child views theirs.
        m_measure.forgetReplaced(previous, content);
        m_content = content;
    } else {
        m_measure.beginRemeasure();
        m_content = content;
        m_placed.reset();
        placeChildren();
        placed();
        // Only the texts shown now stay measured.
        m_measure.forgetUnasked();
    }
    if (!frame) {
        leaveOwnWindow();
        update();
        return;
    }
    // A countdown ticking beside the media redraws its own few points, not the whole row and the
    // panel beneath it.
    const QRect changed = changedArea(previous, content, before, placed());
    if (changed.isEmpty() || drawOnOwnWindow(changed)) {
        return;
    }
    leaveOwnWindow();
    update(changed);
}

bool CompactRow::sameFrame(const Content &before, const Content &after)
{
    return before.layout == after.layout && before.gap == after.gap && before.topPadding == after.topPadding
        && before.bottomPadding == after.bottomPadding && before.leading.items.size() == after.leading.items.size()
        && before.trailing.items.size() == after.trailing.items.size();
}

QRect CompactRow::changedArea(const Content &before, const Content &after, const Placed &placesBefore,
                              const Placed &placesAfter)
{
    QRect changed;
    const auto compare = [&changed](const Side &before, const Side &after, const QList<QRectF> &rectsBefore,
                                    const QList<QRectF> &rectsAfter) {
        const qsizetype count = std::min({after.items.size(), rectsBefore.size(), rectsAfter.size()});
        for (qsizetype i = 0; i < count; ++i) {
            if (!(before.items.at(i) == after.items.at(i)) || rectsBefore.at(i) != rectsAfter.at(i)) {
                changed |= rectsBefore.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
                changed |= rectsAfter.at(i).toAlignedRect().adjusted(-1, -1, 1, 1);
            }
        }
    };
    compare(before.leading, after.leading, placesBefore.leading, placesAfter.leading);
    compare(before.trailing, after.trailing, placesBefore.trailing, placesAfter.trailing);
    return changed;
}

void CompactRow::setBackdrop(const std::optional<Backdrop> &backdrop)
{
    if (backdrop == m_backdrop) {
        return;
    }
    m_backdrop = backdrop;
    m_backdropCovers = QRect();
    // The next change shows on the own window again once it may.
    leaveOwnWindow();
}

bool CompactRow::drawsOnOwnWindow() const { return m_strip && m_strip->isShown(); }

QWindow *CompactRow::ownWindowHost(const QRect &area)
{
    // Nothing but what the row draws itself may lie under the own window: a known opaque
    // backdrop all around, no child view (they draw themselves, the bars perhaps on windows of
    // their own), and all of it on screen as Qt's painting would be.
    QWindow *handle = window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 0;
    if (!m_backdrop || m_backdrop->color.alpha() != 255 || !handle || ratio < 1 || ratio != std::round(ratio)
        || !isVisible() || !updatesEnabled() || (!m_strip && !X11Strip::available())) {
        return nullptr;
    }
    // The backdrop's outline is a long path: an area inside one found clear of its edge is too.
    if (!m_backdropCovers.contains(area)) {
        const double margin = m_backdrop->margin;
        if (!m_backdrop->area.contains(QRectF(area).adjusted(-margin, -margin, margin, margin))) {
            return nullptr;
        }
        m_backdropCovers = area;
    }
    if (!ViewTree::showsWhole(*this, area)) {
        return nullptr;
    }
    for (const QObject *child : children()) {
        if (child->isWidgetType()) {
            const auto *view = static_cast<const QWidget *>(child);
            if (!view->isHidden() && view->geometry().intersects(area)) {
                return nullptr;
            }
        }
    }
    return handle;
}

void CompactRow::renderOwnFrame(QImage &frame, const Content &content, const QRect &area, qreal ratio) const
{
    const QSize size = area.size() * int(ratio);
    if (frame.size() != size) {
        frame = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    frame.setDevicePixelRatio(ratio);
    frame.fill(m_backdrop->color);
    QPainter painter(&frame);
    painter.translate(-area.topLeft());
    paintRow(painter, content, placed(), area);
}

bool CompactRow::drawOnOwnWindow(const QRect &changed)
{
    const QRect area = m_ownArea.isNull() ? changed : m_ownArea.united(changed);
    QWindow *handle = ownWindowHost(area);
    if (!handle) {
        return false;
    }
    const qreal ratio = handle->devicePixelRatio();
    renderOwnFrame(m_ownFrame, m_content, area, ratio);
    if (!m_strip) {
        m_strip = new X11Strip(this);
    }
    if (!m_strip->show(handle, mapTo(window(), area.topLeft()) * int(ratio), m_ownFrame)) {
        return false;
    }
    m_ownArea = area;
    followAncestors(true);
    return true;
}

bool CompactRow::wantsUpcoming() const { return drawsOnOwnWindow() && m_forecast.wantsMore(); }

void CompactRow::prepare(const QList<Content> &upcoming)
{
    if (!drawsOnOwnWindow() || m_ownArea.isNull()) {
        return;
    }
    // What is left is drawn again with the rest: every picture covers one area.
    m_forecast.drop(m_strip, false);
    m_forecast.begin();
    // Measuring the coming texts adds nothing to what the row keeps measured.
    const CompactRowMeasure measured = m_measure;
    const Placed &places = placed();
    QList<const Content *> coming;
    QRect area = m_ownArea;
    for (const Content &next : upcoming) {
        if (coming.size() >= MostPrepared) {
            break;
        }
        if (next == m_content || !sameFrame(m_content, next) || !m_measure.keepsPlaces(m_content, next)) {
            continue;
        }
        area |= changedArea(m_content, next, places, places);
        coming.append(&next);
    }
    QWindow *handle = coming.isEmpty() ? nullptr : ownWindowHost(area);
    if (handle) {
        const qreal ratio = handle->devicePixelRatio();
        QImage frame;
        for (const Content *next : std::as_const(coming)) {
            renderOwnFrame(frame, *next, area, ratio);
            const std::uint32_t picture = m_strip->keep(frame);
            if (!picture) {
                break;
            }
            m_forecast.keep(*next, picture);
        }
        m_strip->flush();
        m_forecast.settle(area, mapTo(window(), area.topLeft()) * int(ratio), handle, ratio);
    }
    m_measure = measured;
    if (m_forecast.count() == 0) {
        // A forecast with nothing to draw is one of no use: the next waits.
        m_forecast.backOff();
    }
}

bool CompactRow::showPrepared(const Content &content)
{
    const qsizetype found = m_forecast.find(content);
    if (found < 0) {
        return false;
    }
    QWindow *handle = window()->windowHandle();
    if (!drawsOnOwnWindow() || !handle || handle != m_forecast.window()
        || handle->devicePixelRatio() != m_forecast.ratio() || !isVisible() || !updatesEnabled()
        || mapTo(window(), m_forecast.area().topLeft()) * int(m_forecast.ratio()) != m_forecast.place()
        || !m_strip->showKept(m_forecast.picture(found), m_forecast.place())) {
        return false;
    }
    m_measure.forgetReplaced(m_content, content);
    m_content = content;
    m_ownArea = m_forecast.area();
    m_forecast.shown(found, *m_strip);
    return true;
}

void CompactRow::leaveOwnWindow()
{
    m_forecast.drop(m_strip, false);
    if (m_ownArea.isNull()) {
        return;
    }
    // What Qt keeps beneath is the row as it last painted it, perhaps many changes ago. Its
    // repaint is asked for first, so it follows the own window's going at once.
    update(m_ownArea);
    m_ownArea = QRect();
    followAncestors(false);
    if (m_strip) {
        m_strip->hide();
    }
}

void CompactRow::followAncestors(bool follow)
{
    QList<QPointer<QWidget>> chain;
    if (follow) {
        for (QWidget *view = parentWidget(); view && !view->isWindow(); view = view->parentWidget()) {
            chain.append(view);
        }
    }
    if (chain == m_followed) {
        return;
    }
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
        if (view) {
            view->removeEventFilter(this);
        }
    }
    m_followed = chain;
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
        view->installEventFilter(this);
    }
}

bool CompactRow::eventFilter(QObject *watched, QEvent *event)
{
    // The own window stays where it was put: a view moving the row takes the row back to Qt.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
    case QEvent::ParentChange:
        leaveOwnWindow();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QRectF CompactRow::leadingRect() const { return CompactRowLayout(m_measure, m_content, size()).leadingRect(); }

QRectF CompactRow::gapRect() const { return CompactRowLayout(m_measure, m_content, size()).gapRect(); }

QRectF CompactRow::trailingRect() const { return CompactRowLayout(m_measure, m_content, size()).trailingRect(); }

QList<QRectF> CompactRow::itemRects(const Side &side, const QRectF &area, bool trailing) const
{
    return CompactRowLayout(m_measure, m_content, size()).itemRects(side, area, trailing);
}

const CompactRow::Placed &CompactRow::placed() const
{
    // A hidden row is sized before its resize event arrives: the size itself says what holds.
    if (!m_placed || m_placed->size != size()) {
        Placed placed;
        placed.size = size();
        if (m_content.layout == Content::Layout::below) {
            const QRectF area(0, m_content.topPadding, width(),
                              std::max(0.0, height() - m_content.topPadding - m_content.bottomPadding));
            placed.leading = itemRects(m_content.leading, area, false);
        } else {
            placed.leading = itemRects(m_content.leading, leadingRect(), false);
            placed.trailing = itemRects(m_content.trailing, trailingRect(), true);
        }
        m_placed = std::move(placed);
    }
    return *m_placed;
}

QList<QRectF> CompactRow::leadingItemRects() const { return placed().leading; }

QList<QRectF> CompactRow::trailingItemRects() const { return placed().trailing; }

void CompactRow::placeChildren()
{
    const Placed &places = placed();
    m_children.place(m_content, places.leading, places.trailing);
}

void CompactRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    leaveOwnWindow();
    placeChildren();
}

void CompactRow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    leaveOwnWindow();
}

void CompactRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    leaveOwnWindow();
}

void CompactRow::paintRow(QPainter &painter, const Content &content, const Placed &places, const QRect &dirty) const
{
    const CompactRowPainter items(m_measure);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (content.layout == Content::Layout::below) {
        const QRectF area(0, content.topPadding, width(),
                          std::max(0.0, height() - content.topPadding - content.bottomPadding));
        items.paintSide(painter, content.leading, places.leading, area, false, dirty);
        return;
    }
    // The sides follow the shown content's gap, which every content painted here shares.
    items.paintSide(painter, content.leading, places.leading, leadingRect(), false, dirty);
    items.paintSide(painter, content.trailing, places.trailing, trailingRect(), true, dirty);
}

void CompactRow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRow(painter, m_content, placed(), event->rect());
}
