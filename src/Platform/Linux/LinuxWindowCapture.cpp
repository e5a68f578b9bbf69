/*
 * Gathers the window list or the picture during the call itself and leaves only the answer to a
 * scheduler task with no delay. Windows travel as plain values with an id, and filter() and
 * screenshot() look the live window up again by that id, so both cope with one that has closed
 * since it was listed.
 */
#include "Platform/Linux/LinuxWindowCapture.h"

#include "Base/Scheduler.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <unistd.h>

namespace {

// Goes by the platform plugin Qt runs on, not by the session: under XWayland the xcb plugin counts
// as X11 too.
bool onX11() { return QGuiApplication::platformName() == QLatin1StringView("xcb"); }

} // namespace

LinuxWindowCapture::LinuxWindowCapture(Scheduler &scheduler) : m_scheduler(scheduler) { }

QString LinuxWindowCapture::method() { return onX11() ? QStringLiteral("x11") : QStringLiteral("own-rendering"); }

ScheduledTask LinuxWindowCapture::currentProcessWindows(WindowsDone done)
{
    QList<Window> windows;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // winId() would create the native window where there is none yet, so windows without a
        // handle are left out.
        if (!window->handle())
            continue;
        windows.append({static_cast<quint32>(window->winId()), static_cast<qint64>(::getpid()),
                        window->isVisible() && window->isExposed(), QRectF(window->geometry())});
    }
    return m_scheduler.after(Scheduler::Duration::zero(), [done = std::move(done), windows] { done(windows); });
}

WindowCapture::Filter LinuxWindowCapture::filter(const Window &window) const
{
    Filter filter;
    const QWindow *found = ownWindow(window.windowID);
    // A 400 by 300 window at ratio 2 gives scale 2 and a 400 by 300 rectangle starting at its own
    // corner. A window that is gone gets scale 1 and the size it was listed with.
    filter.pointPixelScale = found ? static_cast<float>(found->devicePixelRatio()) : 1;
    filter.contentRect = QRectF(QPointF(0, 0), found ? QSizeF(found->size()) : window.frame.size());
    return filter;
}

ScheduledTask LinuxWindowCapture::screenshot(const Window &window, QSize pixelSize, ImageDone done)
{
    std::optional<QImage> image;
    QWindow *found = ownWindow(window.windowID);
    QImage grabbed;
    if (found && onX11()) {
        if (found->screen())
            grabbed = found->screen()->grabWindow(found->winId()).toImage();
    } else if (found && m_ownRendering) {
        grabbed = m_ownRendering(*found);
    }
    // A null picture (window gone, no screen, no rendering supplied or a failed grab) leaves the
    // answer empty.
    if (!grabbed.isNull()) {
        // The size that was asked: the window's size at its scale, which both give already
        // unless the window changed meanwhile (the caller checks that).
        if (grabbed.size() != pixelSize)
            grabbed = grabbed.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both sources end in one pixel format, so the receiver need not know which was used.
        image = grabbed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return m_scheduler.after(Scheduler::Duration::zero(), [done = std::move(done), image] { done(image); });
}
