#include "Ui/Common/X11FrameQueue.h"

#include "Ui/Common/QtX11Connection.h"

#include <QtCore/QVarLengthArray>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

#if defined(TESSARYN_HAVE_XCB_PRESENT)
#include "X11/X11Connection.h"

#include <xcb/present.h>
#include <xcb/xcb.h>

struct X11FrameQueue::Server
{
    std::unique_ptr<X11Connection> x;
    std::uint8_t presentOpcode = 0;
};
#else
struct X11FrameQueue::Server
{ };
#endif

using namespace std::chrono_literals;

namespace {

// Until two notices have measured the display's refresh, frames are spaced for 60 a second and
// cover only a few refreshes, so a wrong guess shows for a moment at most.
constexpr double GuessedPeriod = 1.0 / 60;
constexpr std::uint64_t FirstRefreshes = 12;
// A measure over fewer refreshes is too coarse where the server's refresh is a timer of its own.
constexpr std::uint64_t FewestMeasured = 4;
// Over this long a late notice hardly changes the measure.
constexpr auto MeasuredOver = 500ms;
// Beyond the lead, how late the wake-up may be before the queue counts as lost.
constexpr auto WatchdogSlack = 2s;

double seconds(std::chrono::nanoseconds span) { return std::chrono::duration<double>(span).count(); }

#if defined(TESSARYN_HAVE_XCB_PRESENT)
std::chrono::nanoseconds nanoseconds(double seconds) { return std::chrono::nanoseconds(std::llround(seconds * 1e9)); }
#endif

} // namespace

X11FrameQueue::X11FrameQueue(Scheduler &scheduler, std::chrono::nanoseconds interval, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_interval(interval)
{
    // Its frames and slots go with it.
    connect(&m_child, &X11ChildWindow::parentGoing, this, &X11FrameQueue::destroy);
}

X11FrameQueue::~X11FrameQueue() { destroy(); }

bool X11FrameQueue::available()
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    xcb_connection_t *x = QtX11Connection::connection();
    const xcb_query_extension_reply_t *present = x ? xcb_get_extension_data(x, &xcb_present_id) : nullptr;
    return present && present->present;
#else
    return false;
#endif
}

std::chrono::nanoseconds X11FrameQueue::steadyNow() const
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool X11FrameQueue::start(QWindow *window, QPoint place, QSize size, qreal ratio, Render render)
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (m_lostForGood || !window || !window->handle() || size.isEmpty() || ratio <= 0 || !render || !available()) {
        stop();
        return false;
    }
    if (m_child.exists() && (!m_child.isChildOf(window) || size != m_child.size() || ratio != m_ratio))
        destroy();
    if (!m_child.exists() && std::uint32_t(window->winId()) == m_refusedParent && size == m_refusedSize)
        return false;
    m_render = std::move(render);
    if (m_child.exists()) {
        // The frames queued still fit: only where they show changes.
        if (m_child.moveTo(place, size))
            xcb_flush(m_child.connection());
        return true;
    }
    if (!openConnection() || !create(window, place, size)) {
        destroy();
        return false;
    }
    m_ratio = ratio;
    // The first notice says which refresh is on screen now; the frames follow from it.
    xcb_present_notify_msc(m_child.connection(), m_beat, ++m_serial, 0, 0, 0);
    xcb_flush(m_child.connection());
    m_watchdog = m_scheduler.after(std::chrono::duration_cast<Scheduler::Duration>(WatchdogSlack), [this] { fail(); });
    // Replies waited for above may have brought events the socket no longer announces.
    readEvents();
    return m_child.exists();
#else
    Q_UNUSED(window);
    Q_UNUSED(place);
    Q_UNUSED(size);
    Q_UNUSED(ratio);
    Q_UNUSED(render);
    return false;
#endif
}

void X11FrameQueue::stop() { destroy(); }

bool X11FrameQueue::openConnection()
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (m_server)
        return m_server->x->isConnected();
    // The display Qt was started on; create() checks that both reach the same server.
    std::unique_ptr<X11Connection> x = X11Connection::open(QString::fromLocal8Bit(qgetenv("DISPLAY")),
                                                           [this] { readEvents(); });
    const xcb_query_extension_reply_t *present = x ? xcb_get_extension_data(x->get(), &xcb_present_id) : nullptr;
    const bool usable = present && present->present
        && x11Reply(xcb_present_query_version_reply(x->get(), xcb_present_query_version(x->get(), 1, 0), nullptr));
    if (!usable) {
        m_lostForGood = true;
        return false;
    }
    m_server = std::make_unique<Server>(Server{std::move(x), present->major_opcode});
    return true;
#else
    return false;
#endif
}

bool X11FrameQueue::create(QWindow *window, QPoint place, QSize size)
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    xcb_connection_t *x = m_server->x->get();
    const auto parentId = std::uint32_t(window->winId());
    // Once per start: the pixels are sent in the parent's own layout.
    QRect qtGeometry;
    const X11ChildWindow::Parent parent = X11ChildWindow::askBesideQt(x, parentId, &qtGeometry);
    // Qt was told another display than the environment's: this connection never serves it.
    if (!parent.answered) {
        m_lostForGood = true;
        m_refusedParent = parentId;
        m_refusedSize = size;
        return false;
    }
    // Caught while it changes size (a window manager resizes it in its own time): the next frame
    // asks again.
    if (parent.geometry != qtGeometry)
        return false;
    // The frames and their slots must fit what the server takes in one piece.
    const int slotCount = int(std::ceil(seconds(Span + Lead) / seconds(m_interval) / 0.9)) + 2;
    if (qint64(size.height()) * slotCount > 32767 || size.width() > 32767
        || !m_child.create(x, window, parent, place, size)) {
        // Asked again only for another window or size, not on every frame meanwhile.
        m_refusedParent = parentId;
        m_refusedSize = size;
        return false;
    }

    m_beat = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, m_beat, m_child.id(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m_beatEvents = xcb_generate_id(x);
    xcb_present_select_input(x, m_beatEvents, m_beat, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    m_slotCount = slotCount;
    m_pixmap = xcb_generate_id(x);
    xcb_create_pixmap(x, m_child.depth(), m_pixmap, m_child.id(), std::uint16_t(size.width()),
                      std::uint16_t(size.height() * m_slotCount));
    if (m_slots.width() != size.width() || m_slots.height() != size.height() * m_slotCount)
        m_slots = QImage(size.width(), size.height() * m_slotCount, QImage::Format_ARGB32_Premultiplied);
    m_slotDue.assign(std::size_t(m_slotCount), 0);
    m_nextSlot = 0;
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(place);
    Q_UNUSED(size);
    return false;
#endif
}

void X11FrameQueue::destroy()
{
    m_watchdog.cancel();
    // A notice already on its way belongs to frames that are gone.
    ++m_serial;
    if (!m_child.exists())
        return;
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (m_server->x->isConnected())
        xcb_free_pixmap(m_server->x->get(), m_pixmap);
#endif
    // With the window go the frames queued for it and the beat's notice.
    m_child.destroy();
    m_beat = 0;
    m_beatEvents = 0;
    m_pixmap = 0;
    m_nextMsc = 0;
    m_anchorMsc = 0;
    m_anchorTimed = false;
    m_shownMsc = 0;
    m_render = nullptr;
}

void X11FrameQueue::fail()
{
    destroy();
    m_lostForGood = true;
    emit lost();
}

void X11FrameQueue::readEvents()
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (!m_server)
        return;
    bool beat = false;
    bool error = false;
    std::uint64_t msc = 0;
    std::uint64_t ust = 0;
    m_server->x->drain([&](const xcb_generic_event_t &event) {
        const int type = event.response_type & 0x7f;
        if (type == 0) {
            error = true;
        } else if (type == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(&event);
            if (generic->extension == m_server->presentOpcode
                && generic->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
                const auto *complete = reinterpret_cast<const xcb_present_complete_notify_event_t *>(&event);
                if (m_child.exists() && complete->event == m_beatEvents && complete->serial == m_serial) {
                    beat = true;
                    msc = complete->msc;
                    ust = complete->ust;
                }
            }
        }
    });
    if (!m_server->x->isConnected()) {
        if (m_child.exists())
            fail();
        return;
    }
    // Nothing this queue sends fails while its windows exist: an error means they are gone.
    if (error && m_child.exists()) {
        fail();
        return;
    }
    if (beat) {
        anchor(msc, ust);
        queueFrames();
    }
#endif
}

void X11FrameQueue::anchor(std::uint64_t msc, std::uint64_t ust)
{
    const std::chrono::nanoseconds now = steadyNow();
    // A server on this machine times its refreshes on this clock; one elsewhere does not, and
    // then the notice's arrival stands for its time.
    std::chrono::nanoseconds at = std::chrono::microseconds(ust);
    if (at > now + 1ms || now - at > 1s)
        at = now;
    const bool first = m_anchorMsc == 0;
    bool plausible = true;
    if (!first && m_anchorTimed && msc >= m_anchorMsc + FewestMeasured) {
        const double measured = seconds(at - m_anchorTime) / double(msc - m_anchorMsc);
        plausible = measured > 0.001 && measured < 2;
        if (plausible && at - m_anchorTime >= MeasuredOver) {
            m_period = measured;
            m_measured = true;
        } else if (plausible && !m_measured && std::abs(measured / GuessedPeriod - 1) > 0.15) {
            // Plainly another rate than the guess: better than the guess until measured well.
            m_period = measured;
        }
    }
    // The frames are timed from one notice: a notice may come late (a server that times its
    // refreshes by a timer of its own), and timing from the latest would carry each delay on.
    if (first || !m_anchorTimed || !plausible || msc < m_anchorMsc) {
        m_anchorTimed = !first;
        m_anchorMsc = msc;
        m_anchorTime = at;
    }
    m_shownMsc = msc;
}

void X11FrameQueue::queueFrames()
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (!m_child.exists() || !m_render)
        return;
    xcb_connection_t *x = m_child.connection();
    const QSize size = m_child.size();
    const double period = m_period > 0 ? m_period : GuessedPeriod;
    // A refresh measured a little short must not take a whole refresh more per frame.
    const auto perFrame = std::max<std::uint64_t>(1, std::uint64_t(std::ceil(seconds(m_interval) / period - 0.1)));
    const std::chrono::nanoseconds now = steadyNow();
    // The refresh on screen now: the notice's, and those since, were the wake-up late.
    const std::uint64_t current = std::max(
        m_shownMsc, m_anchorMsc + std::uint64_t(std::max(0.0, seconds(now - m_anchorTime) / period)));
    const std::uint64_t span = m_measured ? std::uint64_t(std::ceil(seconds(Span) / period)) : FirstRefreshes;
    const std::uint64_t lead = m_measured ? std::uint64_t(std::ceil(seconds(Lead) / period)) : FirstRefreshes / 2;
    std::uint64_t msc = std::max(m_nextMsc, current + 1);
    const std::uint64_t end = current + span;

    const int height = size.height();
    const auto sendSlots = [&](int first, int count) {
        if (count <= 0)
            return;
        const auto bytes = std::uint32_t(m_slots.bytesPerLine() * height * count);
        xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_child.gc(), std::uint16_t(size.width()),
                      std::uint16_t(height * count), 0, std::int16_t(height * first), 0, m_child.depth(), bytes,
                      m_slots.constScanLine(height * first));
    };
    // Slots go to the server in runs that fit one request each.
    const std::uint32_t largest = xcb_get_maximum_request_length(x) * 4 - 64;
    const int slotsPerRequest = std::max(
        1, int(std::min<qint64>(m_slotCount, largest / (qint64(m_slots.bytesPerLine()) * height))));
    int runStart = m_nextSlot;
    int runLength = 0;
    struct Due
    {
        int slot;
        std::uint64_t msc;
    };
    QVarLengthArray<Due, 64> queued;
    // A slot is reused only once the frame it held is on screen or past.
    while (msc <= end && m_slotDue[std::size_t(m_nextSlot)] <= m_shownMsc) {
        const int slot = m_nextSlot;
        QImage frame(m_slots.scanLine(height * slot), size.width(), height, m_slots.bytesPerLine(),
                     QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(m_ratio);
        const double due = seconds(m_anchorTime - now) + double(msc - m_anchorMsc) * period;
        m_render(frame, nanoseconds(due));
        m_slotDue[std::size_t(slot)] = msc;
        queued.append({slot, msc});
        if (runLength == slotsPerRequest || (runLength > 0 && slot == 0)) {
            sendSlots(runStart, runLength);
            runStart = slot;
            runLength = 0;
        }
        ++runLength;
        m_nextSlot = (slot + 1) % m_slotCount;
        msc += perFrame;
    }
    sendSlots(runStart, runLength);
    if (!m_child.isMapped() && !queued.isEmpty()) {
        // The first frame at once, a refresh early: Qt's pixels beneath may not be there yet.
        m_child.map();
        xcb_copy_area(x, m_pixmap, m_child.id(), m_child.gc(), 0, std::int16_t(height * queued.first().slot), 0, 0,
                      std::uint16_t(size.width()), std::uint16_t(height));
    }
    for (const Due &frame : queued) {
        // The frame's slot lies in the window's place; the rest of the pixmap falls outside it.
        xcb_present_pixmap(x, m_child.id(), m_pixmap, 0, XCB_NONE, XCB_NONE, 0, std::int16_t(-height * frame.slot),
                           XCB_NONE, XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_COPY, frame.msc, 0, 0, 0, nullptr);
    }
    m_nextMsc = msc;
    // The next wake-up: a lead before the last frame queued is due.
    const std::uint64_t last = msc - perFrame;
    const std::uint64_t wake = std::max(current + 1, last > lead ? last - lead : 0);
    xcb_present_notify_msc(x, m_beat, ++m_serial, wake, 0, 0);
    xcb_flush(x);
    const auto late = nanoseconds(double(wake - m_anchorMsc) * period) + m_anchorTime - now + WatchdogSlack;
    m_watchdog = m_scheduler.after(std::chrono::duration_cast<Scheduler::Duration>(late), [this] { fail(); });
#endif
}
