#include "Ui/Notch/WindowShaper.h"

#include "Ui/Common/Compositor.h"

#include <QtGui/QPainterPath>
#include <QtGui/QPolygon>
#include <QtWidgets/QWidget>

void WindowShaper::apply(QWidget *window, const QRegion &region, bool opaque, bool repaintFollows)
{
    if (!window)
        return;
    // An opaque window shows black around its shape whoever composites it.
    const Compositor::Shaping shaping = opaque ? Compositor::Shaping::mask : Compositor::shaping();
    if (shaping == Compositor::Shaping::none) {
        unmask(window);
        return;
    }
    if (shaping == Compositor::Shaping::translucent) {
        // The compositor draws the antialiased outline; only input is cut to it, so the clear
        // corners pass clicks to the windows below.
        unmask(window);
        if (m_inputRegion != region) {
            m_inputRegion = region;
            Compositor::setInputRegion(window, region);
        }
        return;
    }
    // Without a compositor clear pixels show black: cut the window to the shape instead, which
    // cuts its input as well.
    if (!m_inputRegion.isEmpty()) {
        m_inputRegion = QRegion();
        Compositor::setInputRegion(window, QRegion());
    }
    // A native window made anew has lost the cut Qt does not know of.
    const bool sameWindow = m_masked != Mask::native || m_windowId == window->internalWinId();
    if (m_masked != Mask::none && m_mask == region && sameWindow)
        return;
    m_mask = region;
    // An opaque window is cut unknown to Qt where the window system allows, so that Qt paints the
    // rectangles that changed rather than the rows of the outline. A translucent one keeps Qt's
    // mask, which also clips what is rendered of it.
    const Compositor::Send send = repaintFollows ? Compositor::Send::withNextFlush : Compositor::Send::now;
    if (opaque && m_masked != Mask::qt && Compositor::setWindowShape(window, region, send)) {
        m_masked = Mask::native;
        m_windowId = window->internalWinId();
        return;
    }
    window->setMask(region);
    m_masked = Mask::qt;
}

void WindowShaper::appliedElsewhere(QWidget *window, const QRegion &region)
{
    if (!window)
        return;
    m_mask = region;
    m_masked = Mask::native;
    m_windowId = window->internalWinId();
}

void WindowShaper::forgetCutSentElsewhere()
{
    if (m_masked == Mask::native)
        m_windowId = 0;
}

void WindowShaper::unmask(QWidget *window)
{
    if (m_masked == Mask::native)
        Compositor::setWindowShape(window, QRegion());
    else if (m_masked == Mask::qt)
        window->clearMask();
    m_masked = Mask::none;
    m_mask = QRegion();
}

QRegion WindowShaper::region(const QPainterPath &path)
{
    return QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill);
}
