#pragma once

#include "Platform/WindowCapture.h"

#include <QtCore/QString>

#include <functional>

class QWindow;
class Scheduler;

// This process's own windows and their pictures. On X11 the picture is the X server's pixels of
// the window (GetImage), what the screen shows of it; a Wayland compositor lets no client read
// the screen, so there it is the program's own rendering of the window's content, which the
// application supplies. No other window and no part of the desktop is ever read.
class LinuxWindowCapture final : public WindowCapture
{
public:
    // The window's content as the program draws it, at its device pixel ratio; null when the
    // window is not one the program draws.
    using OwnRendering = std::function<QImage(QWindow &window)>;

    // The scheduler delivers answers on the main thread and must outlive the capture.
    explicit LinuxWindowCapture(Scheduler &scheduler);

    void setOwnRendering(OwnRendering rendering) { m_ownRendering = std::move(rendering); }

    // "x11" where the X server gives the pixels, "own-rendering" elsewhere.
    static QString method();

    ScheduledTask currentProcessWindows(WindowsDone done) override;
    Filter filter(const Window &window) const override;
    ScheduledTask screenshot(const Window &window, QSize pixelSize, ImageDone done) override;

private:
    Scheduler &m_scheduler;
    OwnRendering m_ownRendering;
};
