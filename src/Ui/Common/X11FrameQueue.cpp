#include "Ui/Common/X11FrameQueue.h"

#include "Ui/Common/MivoX11.h"

#include <QtCore/QEvent>
#include <QtCore/QSocketNotifier>
#include <QtCore/QVarLengthArray>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

#if defined(TESSARYN_HAVE_XCB_PRESENT)
#include <cstdlib>
#include <xcb/present.h>
#include <xcb/xcb.h>
#if defined(TESSARYN_HAVE_XCB_SHAPE)
#include <xcb/shape.h>
#endif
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

std::chrono::nanoseconds nanoseconds(double seconds) { return std::chrono::nanoseconds(std::llround(seconds * 1e9)); }

} // namespace

X11FrameQueue::X11FrameQueue(Scheduler &scheduler, std::chrono::nanoseconds interval, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_interval(interval)
{
}

X11FrameQueue::~X11FrameQueue()
{
    destroy();
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    delete m_notifier;
    if (m_connection)
        xcb_disconnect(m_connection);
#endif
}

bool X11FrameQueue::available()
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    xcb_connection_t *x = MivoX11::connection();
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
    if (m_id
        && (window != m_window || std::uint32_t(window->winId()) != m_parent || size != m_size || ratio != m_ratio))
        destroy();
    if (!m_id && std::uint32_t(window->winId()) == m_refusedParent && size == m_refusedSize)
        return false;
    m_render = std::move(render);
    if (m_id) {
        if (place != m_place) {
            // The frames queued still fit: only where they show changes.
            const std::uint32_t values[] = {std::uint32_t(place.x()), std::uint32_t(place.y())};
            xcb_configure_window(m_connection, m_id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
            xcb_flush(m_connection);
            m_place = place;
        }
        return true;
    }
    if (!openConnection() || !create(window, place, size)) {
        destroy();
        return false;
    }
    m_ratio = ratio;
    // The first notice says which refresh is on screen now; the frames follow from it.
    xcb_present_notify_msc(m_connection, m_beat, ++m_serial, 0, 0, 0);
    xcb_flush(m_connection);
    m_watchdog = m_scheduler.after(std::chrono::duration_cast<Scheduler::Duration>(WatchdogSlack), [this] { fail(); });
    // Replies waited for above may have brought events the socket no longer announces.
    readEvents();
    return m_id != 0;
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
    if (m_connection)
        return !xcb_connection_has_error(m_connection);
    // The display Qt was started on; create() checks that both reach the same server.
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    const xcb_query_extension_reply_t *present = xcb_connection_has_error(x)
        ? nullptr
        : xcb_get_extension_data(x, &xcb_present_id);
    xcb_present_query_version_reply_t *version = present && present->present
        ? xcb_present_query_version_reply(x, xcb_present_query_version(x, 1, 0), nullptr)
        : nullptr;
    const bool usable = version != nullptr;
    std::free(version);
    if (!usable) {
        xcb_disconnect(x);
        m_lostForGood = true;
        return false;
    }
    m_connection = x;
    m_presentOpcode = present->major_opcode;
    m_notifier = new QSocketNotifier(qintptr(xcb_get_file_descriptor(x)), QSocketNotifier::Read);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &X11FrameQueue::readEvents);
    return true;
#else
    return false;
#endif
}

bool X11FrameQueue::create(QWindow *window, QPoint place, QSize size)
{
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    xcb_connection_t *x = m_connection;
    xcb_connection_t *qt = MivoX11::connection();
    const auto parent = xcb_window_t(window->winId());
    // Once per start: the same window seen through both connections, so both reach one server,
    // and the pixels are sent in the parent's own layout.
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(x, parent);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(x, parent);
    const xcb_get_geometry_cookie_t qtGeometryAsked = xcb_get_geometry(qt, parent);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(x, attributesAsked, nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, geometryAsked, nullptr);
    xcb_get_geometry_reply_t *qtGeometry = xcb_get_geometry_reply(qt, qtGeometryAsked, nullptr);
    const bool sameServer = geometry && qtGeometry && geometry->root == qtGeometry->root && geometry->x == qtGeometry->x
        && geometry->y == qtGeometry->y && geometry->width == qtGeometry->width
        && geometry->height == qtGeometry->height && geometry->depth == qtGeometry->depth;
    const bool usable = attributes && sameServer && MivoX11::takesImageWords(x, attributes->visual, geometry->depth);
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(attributes);
    std::free(geometry);
    std::free(qtGeometry);
    // Qt was told another display than the environment's: this connection never serves it.
    if (!sameServer)
        m_lostForGood = true;
    // The frames and their slots must fit what the server takes in one piece.
    const int slotCount = int(std::ceil(seconds(Span + Lead) / seconds(m_interval) / 0.9)) + 2;
    if (!usable || qint64(size.height()) * slotCount > 32767 || size.width() > 32767) {
        // Asked again only for another window or size, not on every frame meanwhile.
        m_refusedParent = parent;
        m_refusedSize = size;
        return false;
    }

    m_id = xcb_generate_id(x);
    // Same depth, visual and colormap as the parent; no background, so until the first frame
    // shows the parent's own pixels stay on screen.
    const std::uint32_t windowValues[] = {XCB_BACK_PIXMAP_NONE};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, m_id, parent, std::int16_t(place.x()), std::int16_t(place.y()),
                      std::uint16_t(size.width()), std::uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, windowValues);
#if defined(TESSARYN_HAVE_XCB_SHAPE)
    // An empty input shape: the pointer sees the parent, with no crossing into the frames.
    if (const xcb_query_extension_reply_t *shape = xcb_get_extension_data(x, &xcb_shape_id); shape && shape->present)
        xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_id, 0, 0, 0,
                             nullptr);
#endif
    m_beat = xcb_generate_id(x);
    xcb_create_window(x, XCB_COPY_FROM_PARENT, m_beat, m_id, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m_beatEvents = xcb_generate_id(x);
    xcb_present_select_input(x, m_beatEvents, m_beat, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    m_gc = xcb_generate_id(x);
    const std::uint32_t gcValues[] = {0};
    xcb_create_gc(x, m_gc, m_id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    m_slotCount = slotCount;
    m_pixmap = xcb_generate_id(x);
    xcb_create_pixmap(x, depth, m_pixmap, m_id, std::uint16_t(size.width()),
                      std::uint16_t(size.height() * m_slotCount));
    if (m_slots.width() != size.width() || m_slots.height() != size.height() * m_slotCount)
        m_slots = QImage(size.width(), size.height() * m_slotCount, QImage::Format_ARGB32_Premultiplied);
    m_slotDue.assign(std::size_t(m_slotCount), 0);
    m_nextSlot = 0;
    m_window = window;
    m_parent = parent;
    m_depth = depth;
    m_place = place;
    m_size = size;
    m_mapped = false;
    window->installEventFilter(this);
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
    if (!m_id)
        return;
#if defined(TESSARYN_HAVE_XCB_PRESENT)
    if (m_connection && !xcb_connection_has_error(m_connection)) {
        // With the window go the frames queued for it and the beat's notice. A parent already
        // gone took both windows with it.
        if (m_window && m_window->handle())
            xcb_destroy_window(m_connection, m_id);
        xcb_free_pixmap(m_connection, m_pixmap);
        xcb_free_gc(m_connection, m_gc);
        xcb_flush(m_connection);
    }
#endif
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_parent = 0;
    m_id = 0;
    m_beat = 0;
    m_beatEvents = 0;
    m_pixmap = 0;
    m_gc = 0;
    m_mapped = false;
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
    if (!m_connection)
        return;
    bool beat = false;
    bool error = false;
    std::uint64_t msc = 0;
    std::uint64_t ust = 0;
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const int type = event->response_type & 0x7f;
        if (type == 0) {
            error = true;
        } else if (type == XCB_GE_GENERIC) {
            const auto *generic = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
            if (generic->extension == m_presentOpcode && generic->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY) {
                const auto *complete = reinterpret_cast<const xcb_present_complete_notify_event_t *>(event);
                if (m_id && complete->event == m_beatEvents && complete->serial == m_serial) {
                    beat = true;
                    msc = complete->msc;
                    ust = complete->ust;
                }
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        if (m_id)
            fail();
        return;
    }
    // Nothing this queue sends fails while its windows exist: an error means they are gone.
    if (error && m_id) {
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
    if (!m_id || !m_render)
        return;
    xcb_connection_t *x = m_connection;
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

    const int height = m_size.height();
    const auto sendSlots = [&](int first, int count) {
        if (count <= 0)
            return;
        const auto bytes = std::uint32_t(m_slots.bytesPerLine() * height * count);
        xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_pixmap, m_gc, std::uint16_t(m_size.width()),
                      std::uint16_t(height * count), 0, std::int16_t(height * first), 0, m_depth, bytes,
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
        QImage frame(m_slots.scanLine(height * slot), m_size.width(), height, m_slots.bytesPerLine(),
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
    if (!m_mapped && !queued.isEmpty()) {
        // The first frame at once, a refresh early: Qt's pixels beneath may not be there yet.
        xcb_map_window(x, m_id);
        xcb_copy_area(x, m_pixmap, m_id, m_gc, 0, std::int16_t(height * queued.first().slot), 0, 0,
                      std::uint16_t(m_size.width()), std::uint16_t(height));
        m_mapped = true;
    }
    for (const Due &frame : queued) {
        // The frame's slot lies in the window's place; the rest of the pixmap falls outside it.
        xcb_present_pixmap(x, m_id, m_pixmap, 0, XCB_NONE, XCB_NONE, 0, std::int16_t(-height * frame.slot), XCB_NONE,
                           XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_COPY, frame.msc, 0, 0, 0, nullptr);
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

bool X11FrameQueue::eventFilter(QObject *watched, QEvent *event)
{
    // The child goes before its parent does, while both still exist on the server.
    if (watched == m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        destroy();
    }
    return QObject::eventFilter(watched, event);
}
