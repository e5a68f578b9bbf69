#include "Ui/Notch/NotchFrameSender.h"

#include "Ui/Notch/NotchPanel.h"

#include <QtCore/QMetaObject>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

NotchFrameSender::NotchFrameSender(QWidget &view, std::function<bool()> moving, std::function<Body()> body)
    : m_view(view),
      m_moving(std::move(moving)),
      m_body(std::move(body))
{
}

bool NotchFrameSender::inOpaquePanel(const QWidget &view)
{
    const auto *panel = qobject_cast<const NotchPanel *>(view.window());
    return panel && panel->isOpaque();
}

bool NotchFrameSender::sendsFramesItself() const
{
    // Only while exposes are put off: Qt answers one by sending what its backing store holds,
    // which lacks the frames sent here.
    const auto *panel = qobject_cast<const NotchPanel *>(m_view.window());
    return m_moving() && !m_resizedSinceRest && m_view.isVisible() && panel && panel->isOpaque()
        && panel->isDeferringExposes() && m_shaper.cutsOnServer();
}

void NotchFrameSender::updateWindowShape(bool repaintFollows)
{
    QWidget *top = m_view.window();
    if (!top || !m_view.isVisible()) {
        return;
    }
    if (sendsFramesItself()) {
        // The cut goes with the next frame's pixels.
        queueFrame();
        return;
    }
    settleFrames();
    const Body body = m_body();
    m_shaper.apply(top, body.mask.translated(m_view.mapTo(top, QPoint(0, 0))), inOpaquePanel(m_view), repaintFollows);
}

void NotchFrameSender::repaintArea(const QRegion &area)
{
    if (!sendsFramesItself()) {
        m_view.update(area);
        return;
    }
    m_frameArea += area;
    queueFrame();
}

void NotchFrameSender::queueFrame()
{
    if (std::exchange(m_frameQueued, true)) {
        return;
    }
    // Once per turn of the event loop, whatever changed in it: the band and the fading content.
    QMetaObject::invokeMethod(
        &m_view, [this] { sendFrame(); }, Qt::QueuedConnection);
}

void NotchFrameSender::sendFrame()
{
    m_frameQueued = false;
    QRegion area = std::exchange(m_frameArea, QRegion());
    if (!sendsFramesItself()) {
        // The frames ended meanwhile; what they left is Qt's to draw.
        if (!area.isEmpty()) {
            m_view.update(area);
        }
        return;
    }
    // Each frame draws the whole body. Drawing only what changed leaves stripes of the desktop
    // where earlier frames' bands were, under openbox on Xvfb: pixels sent through this
    // connection do not stay in a window whose cut grows frame by frame.
    const Body body = m_body();
    area += body.rect;
    QWidget *top = m_view.window();
    const QPoint offset = m_view.mapTo(top, QPoint(0, 0));
    const QRegion cut = body.mask.translated(offset);
    const bool newCut = cut != m_shaper.mask();
    if (area.isEmpty() && !newCut) {
        return;
    }
    const auto draw = [&](QImage &frame, const QRegion &drawn) {
        {
            // Black beneath, as the opaque window is beneath this view.
            QPainter painter(&frame);
            for (const QRect &rect : drawn) {
                painter.fillRect(rect, Qt::black);
            }
        }
        const QRegion own = drawn.translated(-offset);
        m_drawingFrame = true;
        m_view.render(&frame, offset + own.boundingRect().topLeft(), own, QWidget::DrawChildren);
        m_drawingFrame = false;
    };
    if (m_frames.send(top, area.translated(offset), newCut ? std::optional(cut) : std::nullopt, draw)) {
        if (newCut) {
            m_shaper.appliedElsewhere(top, cut);
        }
        m_framesSent = true;
        return;
    }
    // Not on this display, or lost: Qt draws the frame, its cut with it.
    m_shaper.apply(top, cut, true, !area.isEmpty());
    m_view.update(area);
}

void NotchFrameSender::settleFrames()
{
    m_frameArea = QRegion();
    if (!std::exchange(m_framesSent, false)) {
        return;
    }
    // A cut the frames carried that the server refused, or never got, is not the window's: the
    // cut at rest then goes through Qt's connection instead of being taken as sent.
    if (!m_frames.finish()) {
        m_shaper.forgetCutSentElsewhere();
    }
    m_view.update();
}
