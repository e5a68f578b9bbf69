#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <functional>
#include <optional>

class QWindow;

// The window compositor's view of this process's own windows: which of them it lists, how it
// would capture one of them alone, and one screenshot of it. It asks for no permission and
// never offers another process's windows or the desktop.
class WindowCapture
{
public:
    // One window as the compositor lists it.
    struct Window
    {
        quint32 windowID = 0;
        qint64 processID = 0;
        bool onScreen = false;
        QRectF frame;
        bool operator==(const Window &) const = default;
    };
    // What a capture of one window alone would use.
    struct Filter
    {
        bool windowStyle = true;
        float pointPixelScale = 1;
        QRectF contentRect;
    };

    using WindowsDone = std::function<void(const std::optional<QList<Window>> &windows)>;
    using ImageDone = std::function<void(const std::optional<QImage> &image)>;

    virtual ~WindowCapture() = default;

    // The current process's windows, answered later on the main thread; none when the
    // compositor cannot give them. Cancelling the handle drops the answer.
    virtual ScheduledTask currentProcessWindows(WindowsDone done) = 0;
    virtual Filter filter(const Window &window) const = 0;
    // One picture of the window alone at `pixelSize`, answered later on the main thread; none
    // when the capture failed. Cancelling the handle drops the answer.
    virtual ScheduledTask screenshot(const Window &window, QSize pixelSize, ImageDone done) = 0;

protected:
    // This process's top-level window with that id and a platform window, else null.
    static QWindow *ownWindow(quint32 windowID);
};
