#include "Ui/Common/FadeStill.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

void FadeStill::apply(QWidget *widget, double opacity)
{
    if (widget != m_widget) {
        release();
        m_widget = widget;
    }
    const double previous = m_opacity;
    m_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (!m_widget) {
        m_active = false;
        return;
    }
    if (m_opacity >= 1 && !(m_holding && m_leaving)) {
        const int index = slot();
        if (m_active && m_holding && !m_stale[index]
            && m_stills[index].size() == m_widget->size() * m_widget->devicePixelRatioF()) {
            if (m_opacity != previous) {
                updateArea();
            }
            return;
        }
        // Content that arrives in one step while held, as when a loaded machine draws the fade's
        // first frame at its end, has no still yet: it arrives as a still all the same, not
        // painting itself into the frames that move around it.
        if (m_active && m_holding && previous <= 0) {
            take();
            updateArea();
            return;
        }
        if (m_active) {
            m_active = false;
            if (!m_kept) {
                discard();
            }
            // Enabling updates repaints the widget as it is now.
            m_widget->setUpdatesEnabled(true);
        }
        return;
    }
    const bool activated = !m_active;
    if (activated) {
        m_active = true;
        if (!m_kept) {
            discard();
        }
        m_widget->setUpdatesEnabled(false);
    }
    // Nothing is taken while nothing shows: content that fades in after a delay is rendered once
    // it starts to appear.
    const int index = slot();
    if (m_opacity > 0
        && (m_stale[index] || m_stills[index].size() != m_widget->size() * m_widget->devicePixelRatioF())) {
        take();
    }
    // A still that stands in at full opacity shows what the widget showed, unless its look
    // changed as it left, which it can no longer paint itself.
    if (m_opacity != previous || activated) {
        updateArea();
    }
}

void FadeStill::refresh()
{
    m_stale[0] = m_stale[1] = true;
    if (m_active && m_widget && m_opacity > 0) {
        take();
        updateArea();
    }
}

void FadeStill::discard(Memory memory)
{
    m_stale[0] = m_stale[1] = true;
    if (memory == Memory::release) {
        m_stills[0] = m_stills[1] = QPixmap();
        return;
    }
    // One still's pixels are enough: the other look borrows them while they are stale.
    QPixmap &kept = m_stills[1].isNull() ? m_stills[0] : m_stills[1];
    QPixmap &other = &kept == &m_stills[0] ? m_stills[1] : m_stills[0];
    other = QPixmap();
}

void FadeStill::release()
{
    if (m_active && m_widget) {
        m_widget->setUpdatesEnabled(true);
    }
    m_active = false;
    discard();
    m_opacity = 1;
    m_widget = nullptr;
}

void FadeStill::take()
{
    // The children draw into the still only while updates are on; off again at once, so the
    // widget itself never reaches the screen while faded.
    m_widget->setUpdatesEnabled(true);
    // What the widget and its children paint, on nothing: grab() would first fill the widget
    // with its window colour, which the live widget never shows unless it fills its background.
    const qreal ratio = m_widget->devicePixelRatioF();
    const int index = slot();
    QPixmap &still = m_stills[index];
    const QSize pixels = m_widget->size() * ratio;
    // The other look's still, to be taken again before it shows, lends its pixels rather than
    // new ones being allocated (and faulted in) for this one.
    QPixmap &other = m_stills[1 - index];
    if (still.size() != pixels && m_stale[1 - index] && other.size() == pixels) {
        still = std::exchange(other, QPixmap());
        still.setDevicePixelRatio(ratio);
    }
    if (still.size() != pixels) {
        still = QPixmap(pixels);
        still.setDevicePixelRatio(ratio);
        ++m_allocations;
    }
    still.fill(Qt::transparent);
    m_widget->render(&still, QPoint(), QRegion(), QWidget::DrawChildren);
    m_widget->setUpdatesEnabled(false);
    m_stale[index] = false;
    ++m_takes;
}

void FadeStill::updateArea() const
{
    // The enclosing widgets repaint the area, the still with them: only the part a mask leaves
    // visible, as a panel that clips its content to a shrinking body redraws only that. Its
    // bounding rectangle: a mask cut to a rounded outline is a row of rectangles, and an area
    // of many rectangles is drawn piece by piece.
    if (QWidget *parent = m_widget->parentWidget()) {
        const QRegion mask = m_widget->mask();
        const QRect area = mask.isEmpty() ? m_widget->geometry() : mask.boundingRect().translated(m_widget->pos());
        if (m_repaint) {
            m_repaint(area);
        } else {
            parent->update(area);
        }
    }
}

void FadeStill::paint(QPainter &painter, const QWidget &onto) const
{
    if (!m_active || !m_widget || m_opacity <= 0 || m_widget->isHidden()) {
        return;
    }
    const QPixmap &still = m_stills[slot()];
    if (still.isNull()) {
        return;
    }
    const QPoint at = m_widget->mapTo(&onto, QPoint());
    painter.save();
    painter.setOpacity(painter.opacity() * m_opacity);
    painter.drawPixmap(at, still);
    painter.restore();
}
