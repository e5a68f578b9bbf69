#pragma once

#include "Base/Scheduler.h"
#include "Ui/Common/X11ChildWindow.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtGui/QImage>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWindow;

// A few pixels of an X11 window that move on their own, shown by the X server at its display's
// refreshes: about a second of frames is rendered at once and handed over with the refresh each
// one is due at, and the program wakes once to render the next second instead of once a frame.
// The frames show through a small child window on a connection of its own, so neither Qt's event
// handling nor its repaint takes part. The child takes no input; stopping destroys it, and with
// it every frame not yet shown.
//
// Main thread only. Where the application does not run on X11 or the X server cannot show
// frames on time by itself (no Present extension), nothing starts and the caller draws its
// frames itself.
class X11FrameQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11FrameQueue)

public:
    // Draws into `frame` (opaque premultiplied ARGB32 in device pixels, its pixel ratio set) the
    // picture due `ahead` after the call.
    using Render = std::function<void(QImage &frame, std::chrono::nanoseconds ahead)>;

    // At most one frame per `interval`, rounded to whole display refreshes.
    X11FrameQueue(Scheduler &scheduler, std::chrono::nanoseconds interval, QObject *parent = nullptr);
    ~X11FrameQueue() override;

    // The application runs on X11 and its server shows frames on time by itself.
    static bool available();

    // Starts frames of `size` device pixels at `place` (device pixels within `window`, a
    // top-level window of this application), drawn by `render`. False when they cannot be
    // shown there; nothing is shown then. Frames already running go on where size, ratio and
    // window are the same and `render` still draws the same pictures; call stop() first when
    // they do not.
    bool start(QWindow *window, QPoint place, QSize size, qreal ratio, Render render);
    // Frames queued and shown from now on are dropped; what Qt drew beneath shows again.
    void stop();
    bool isRunning() const { return m_child.exists(); }
    // The child window while frames run; 0 otherwise.
    std::uint32_t nativeId() const { return m_child.id(); }

    // Frames are rendered this far ahead; the program wakes this long before they run out.
    static constexpr std::chrono::milliseconds Span{1000};
    static constexpr std::chrono::milliseconds Lead{250};

signals:
    // The server stopped answering as the queue expects (an error, or no wake-up in time): the
    // frames have stopped and the caller draws them itself from now on.
    void lost();

private:
    struct Server;

    bool openConnection();
    bool create(QWindow *window, QPoint place, QSize size);
    void destroy();
    void readEvents();
    void anchor(std::uint64_t msc, std::uint64_t ust);
    void queueFrames();
    void fail();
    std::chrono::nanoseconds steadyNow() const;

    Scheduler &m_scheduler;
    std::chrono::nanoseconds m_interval;
    Render m_render;
    // A connection of its own: its one wake-up a second reaches this object alone. Only this
    // file knows its type, which exists only where xcb is built in.
    std::unique_ptr<Server> m_server;
    // Made on the connection above, so it goes first.
    X11ChildWindow m_child;
    // An unmapped child on the same display as the frames: the wake-up is a refresh notice for it
    // alone, so the frames themselves send none.
    std::uint32_t m_beat = 0;
    std::uint32_t m_beatEvents = 0;
    std::uint32_t m_pixmap = 0;
    qreal m_ratio = 1;
    // Every slot of the pixmap, one frame below the other, as it is rendered before it is sent.
    QImage m_slots;
    int m_slotCount = 0;
    int m_nextSlot = 0;
    // The refresh each slot's frame is due at: a slot is written again once that is on screen.
    std::vector<std::uint64_t> m_slotDue;
    // The refresh count the next frame is due at (0 before the first notice); the notice the
    // frames are timed from: its refresh count and its time on the steady clock; the latest
    // notice's refresh count.
    std::uint64_t m_nextMsc = 0;
    std::uint64_t m_anchorMsc = 0;
    std::chrono::nanoseconds m_anchorTime{0};
    // The first notice answers at once, off the refresh, so it times nothing.
    bool m_anchorTimed = false;
    std::uint64_t m_shownMsc = 0;
    // The display's refresh period in seconds, once measured; kept for the next start.
    double m_period = 0;
    bool m_measured = false;
    bool m_lostForGood = false;
    // The window and size frames could not be shown on, until either changes.
    std::uint32_t m_refusedParent = 0;
    QSize m_refusedSize;
    std::uint32_t m_serial = 0;
    ScheduledTask m_watchdog;
};
