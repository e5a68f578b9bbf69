/*
 * Moves one panel window and the content drawn in it, either by placing the window at the frame or
 * by showing the frame inside a larger window. An animated change goes through setAnimatedFrame
 * for its steps and finishAnimation for its end, while setFrame jumps straight there. The current
 * frame and the window's frame are tracked apart because they differ whenever the window has room
 * to spare. Retirement is final: later placements still record frames but no longer touch the
 * window.
 */
#include "Ui/Notch/PanelSurface.h"

#include "Ui/Common/Compositor.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QDialog>

PanelSurface::PanelSurface(NotchPanel *panel, PanelTrackingView *content, const Clock &clock, Scheduler &scheduler)
    : animation(clock, scheduler),
      m_panel(panel),
      m_content(content)
{
}

PanelSurface::~PanelSurface() { retire(); }

bool PanelSurface::isPanelVisible() const { return m_panel && !m_retired && m_panel->isVisible(); }

void PanelSurface::setFrame(const QRectF &frame)
{
    m_currentFrame = frame;
    placeWindow(frame);
    if (m_panel && !m_retired) {
        m_panel->setDeferringExposes(false);
    }
    // The window now stands at the frame itself, so there is no smaller part to show.
    if (m_content && !m_retired) {
        m_content->setShownRect(std::nullopt);
    }
}

void PanelSurface::setAnimatedFrame(const QRectF &frame, const QRectF &room)
{
    // Grows beyond a pixel: the first frame of a shrinking panel may stand a fraction wider, from
    // where the window was rounded to.
    const bool grows = m_currentFrame && !m_currentFrame->adjusted(-1, -1, 1, 1).contains(frame);
    m_currentFrame = frame;
    // A window that may keep spare room is left alone if it already holds the new room, say one
    // 600 by 300 left by an earlier animation around a room of 400 by 200. Otherwise it must match
    // the room exactly.
    const bool fits = m_windowFrame && (keepsRoom() ? m_windowFrame->contains(room) : *m_windowFrame == room);
    if (!fits) {
        placeWindow(room);
    }
    if (m_content && !m_retired && m_panel) {
        m_panel->setDeferringExposes(true);
        if (grows) {
            m_panel->muteExposes();
        }
    }
    showInWindow(frame, true);
}

void PanelSurface::finishAnimation(const QRectF &frame, bool hideContent)
{
    if (hideContent || !keepsRoom() || !m_windowFrame || !m_windowFrame->contains(frame)) {
        setFrame(frame);
        setContentHidden(hideContent);
        return;
    }
    m_currentFrame = frame;
    if (m_panel && !m_retired) {
        m_panel->setDeferringExposes(false);
    }
    showInWindow(frame, false);
    setContentHidden(false);
}

void PanelSurface::showInWindow(const QRectF &frame, bool moving)
{
    // Measured from the window's real position, which placeWindow rounded to whole pixels. A
    // window placed for 660.5 stands at 661, so a frame at 700.5 is shown at 39.5 and the rounding
    // does not shift the panel.
    if (m_content && !m_retired && m_panel) {
        // Window coordinates of the frame, relative to the window's own top left.
        const QRectF shown = space.toWindowCoordinates(frame).translated(-QPointF(m_panel->geometry().topLeft()));
        m_content->setShownRect(shown, moving);
    }
}

bool PanelSurface::keepsRoom() { return Compositor::shaping() != Compositor::Shaping::none; }

void PanelSurface::placeWindow(const QRectF &frame)
{
    m_windowFrame = frame;
    if (m_panel && !m_retired) {
        // Widgets keep whole logical pixels; the frame is already on device pixels.
        m_panel->place(space.toWindowCoordinates(frame).toRect());
    }
}

void PanelSurface::setContentHidden(bool hidden)
{
    if (m_content) {
        m_content->setContentHidden(hidden);
    }
}

void PanelSurface::keepOnScreen(const QString &screenName)
{
    if (!m_panel || m_retired || screenName.isEmpty()) {
        return;
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->name() == screenName) {
            if (m_panel->screen() != screen) {
                m_panel->setScreen(screen);
            }
            return;
        }
    }
}

void PanelSurface::retire()
{
    if (m_retired) {
        return;
    }
    // Set before anything is torn down, so a nested call to retire, or the later one from the
    // destructor, returns at once.
    m_retired = true;
    // A completion already posted by an animation still holds the old revision and gives up when
    // it compares the two.
    ++layoutRevision;
    scroll.reset();
    animation.stop();
    if (m_content) {
        m_content->onHover = nullptr;
    }
    if (m_panel) {
        m_panel->onEvent = nullptr;
        // What opened from the panel ends with it: a dialog, the box it shows over itself, a
        // menu. Hidden, each one's loop returns before the panel goes.
        const QList<QWidget *> windows = m_panel->findChildren<QWidget *>();
        for (QWidget *window : windows) {
            // The search returns ordinary child widgets too; just the visible top-level windows
            // among them need closing.
            if (!window->isWindow() || !window->isVisible()) {
                continue;
            }
            if (auto *dialog = qobject_cast<QDialog *>(window)) {
                dialog->done(0);
            }
            window->hide();
        }
        if (QWidget *focus = m_panel->focusWidget()) {
            focus->clearFocus();
        }
        m_panel->retire();
    }
}
