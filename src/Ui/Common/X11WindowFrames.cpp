#include "Ui/Common/X11WindowFrames.h"

#include "Ui/Common/QtX11Connection.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <utility>

#if defined(TESSARYN_HAVE_XCB_SHM) && defined(TESSARYN_HAVE_XCB_SHAPE)
#include "Ui/Common/X11ChildWindow.h"
#include "X11/X11Connection.h"

#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>
#include <xcb/shape.h>
#include <xcb/shm.h>
// The reply to a request polled for without waiting.
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#define TESSARYN_WINDOW_FRAMES 1
#endif

struct X11WindowFrames::Server
{
#if defined(TESSARYN_WINDOW_FRAMES)
    std::unique_ptr<X11Connection> x;
    struct Buffer
    {
        std::uint32_t segment = 0;
        void *memory = nullptr;
        qsizetype bytes = 0;
        // The request answered once the server has drawn the buffer's last pixels.
        std::optional<unsigned int> marker;
    };
    Buffer buffers[2];
    int next = 0;
    std::uint32_t window = 0;
    std::uint32_t gc = 0;
    std::uint8_t depth = 0;
#endif
};

X11WindowFrames::X11WindowFrames() = default;

X11WindowFrames::~X11WindowFrames() { release(); }

// The private steps exist only where frames can be sent at all; elsewhere send() refuses first.
#if defined(TESSARYN_WINDOW_FRAMES)
bool X11WindowFrames::open()
{
    if (m_server)
        return m_server->x->isConnected();
    if (!QtX11Connection::connection() || QGuiApplication::platformName() != QLatin1StringView("xcb")) {
        m_lostForGood = true;
        return false;
    }
    // No notifier: the only answers read are those waited for, and errors queued meanwhile.
    std::unique_ptr<X11Connection> x = X11Connection::open(QString::fromLocal8Bit(qgetenv("DISPLAY")), nullptr);
    const xcb_query_extension_reply_t *shm = x ? xcb_get_extension_data(x->get(), &xcb_shm_id) : nullptr;
    const xcb_query_extension_reply_t *shape = x ? xcb_get_extension_data(x->get(), &xcb_shape_id) : nullptr;
    const bool usable = shm && shm->present && shape && shape->present
        && x11Reply(xcb_shm_query_version_reply(x->get(), xcb_shm_query_version(x->get()), nullptr));
    if (!usable) {
        m_lostForGood = true;
        return false;
    }
    m_server = std::make_unique<Server>();
    m_server->x = std::move(x);
    return true;
}

bool X11WindowFrames::bind(QWidget *window)
{
    const auto id = std::uint32_t(window->internalWinId());
    if (id == 0 || id == m_refused)
        return false;
    if (m_server->window == id)
        return true;
    xcb_connection_t *x = m_server->x->get();
    if (m_server->gc)
        xcb_free_gc(x, m_server->gc);
    m_server->gc = 0;
    m_server->window = 0;
    // Once per window: the pixels are sent in its own layout. A window with an alpha channel is
    // blended by a compositor: Qt draws it.
    const X11ChildWindow::Parent seen = X11ChildWindow::askBesideQt(x, id);
    if (!seen.answered || seen.depth != 24 || !seen.takesImageWords) {
        m_refused = id;
        return false;
    }
    m_server->gc = xcb_generate_id(x);
    // No exposure events come back for the pixels sent.
    const std::uint32_t values[] = {0};
    xcb_create_gc(x, m_server->gc, id, XCB_GC_GRAPHICS_EXPOSURES, values);
    m_server->window = id;
    m_server->depth = seen.depth;
    return true;
}

bool X11WindowFrames::awaitBuffer(int index)
{
    Server::Buffer &buffer = m_server->buffers[index];
    if (!buffer.marker)
        return true;
    xcb_connection_t *x = m_server->x->get();
    const unsigned int marker = *std::exchange(buffer.marker, std::nullopt);
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    // Mostly answered while the other buffer was drawn: read without waiting.
    if (!xcb_poll_for_reply(x, marker, &reply, &error))
        reply = xcb_wait_for_reply(x, marker, &error);
    const bool answered = reply != nullptr;
    std::free(reply);
    std::free(error);
    return answered && !errorsQueued();
}

bool X11WindowFrames::reserve(int index, qsizetype bytes)
{
    Server::Buffer &buffer = m_server->buffers[index];
    if (buffer.bytes >= bytes)
        return true;
    freeBuffer(index);
    const int id = shmget(IPC_PRIVATE, std::size_t(bytes), IPC_CREAT | 0600);
    if (id == -1)
        return false;
    void *memory = shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    xcb_connection_t *x = m_server->x->get();
    const std::uint32_t segment = xcb_generate_id(x);
    // Once per buffer: the server attaches the memory before it is marked to go with its last user.
    xcb_generic_error_t *error = xcb_request_check(x, xcb_shm_attach_checked(x, segment, std::uint32_t(id), 1));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(memory);
        return false;
    }
    buffer.segment = segment;
    buffer.memory = memory;
    buffer.bytes = bytes;
    return true;
}

void X11WindowFrames::freeBuffer(int index)
{
    Server::Buffer &buffer = m_server->buffers[index];
    xcb_connection_t *x = m_server->x->get();
    if (buffer.marker && m_server->x->isConnected())
        xcb_discard_reply(x, *buffer.marker);
    buffer.marker.reset();
    if (buffer.segment && m_server->x->isConnected())
        xcb_shm_detach(x, buffer.segment);
    if (buffer.memory)
        shmdt(buffer.memory);
    buffer = Server::Buffer();
}

bool X11WindowFrames::errorsQueued()
{
    bool error = false;
    // Only errors come on this connection: it asks for no events.
    while (xcb_generic_event_t *event = xcb_poll_for_queued_event(m_server->x->get())) {
        error = error || (event->response_type & 0x7f) == 0;
        std::free(event);
    }
    return error || !m_server->x->isConnected();
}

void X11WindowFrames::refuse()
{
    if (!m_server->x->isConnected()) {
        m_lostForGood = true;
        release();
        return;
    }
    m_refused = m_server->window;
    if (m_server->gc)
        xcb_free_gc(m_server->x->get(), m_server->gc);
    m_server->gc = 0;
    m_server->window = 0;
    xcb_flush(m_server->x->get());
}

#endif

bool X11WindowFrames::send(QWidget *window, const QRegion &area, const std::optional<QRegion> &shape,
                           const Render &render)
{
#if defined(TESSARYN_WINDOW_FRAMES)
    if (m_lostForGood || !window || !window->isWindow() || !window->testAttribute(Qt::WA_WState_Created)
        || window->testAttribute(Qt::WA_TranslucentBackground) || !render || !open() || !bind(window)) {
        return false;
    }
    xcb_connection_t *x = m_server->x->get();
    const qreal ratio = window->devicePixelRatioF();
    const QSize pixels = (QSizeF(window->size()) * ratio).toSize();
    const QRect bounds(QPoint(0, 0), pixels);
    if (pixels.isEmpty() || pixels.width() > 32767 || pixels.height() > 32767)
        return false;
    const QRegion drawn = area & window->rect();
    if (!m_unfinished) {
        // The first frame since Qt last drew the window: what Qt sent it before (its cut, its
        // pixels) is applied beneath the frames, not over them.
        if (xcb_connection_t *qt = QtX11Connection::connection())
            x11Reply(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
    }
    const int index = m_server->next;
    if (!awaitBuffer(index) || !reserve(index, qsizetype(pixels.width()) * pixels.height() * 4)) {
        refuse();
        return false;
    }
    Server::Buffer &buffer = m_server->buffers[index];
    QImage frame(static_cast<uchar *>(buffer.memory), pixels.width(), pixels.height(), pixels.width() * 4,
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    if (!drawn.isEmpty())
        render(frame, drawn);
    const auto id = xcb_window_t(m_server->window);
    if (shape) {
        std::vector<xcb_rectangle_t> rectangles;
        for (const QRect &device : QtX11Connection::devicePixels(*shape, ratio)) {
            rectangles.push_back({std::int16_t(device.x()), std::int16_t(device.y()), std::uint16_t(device.width()),
                                  std::uint16_t(device.height())});
        }
        xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             std::uint32_t(rectangles.size()), rectangles.data());
    }
    for (const QRect &device : QtX11Connection::devicePixels(drawn, ratio)) {
        const QRect put = device.intersected(bounds);
        if (put.isEmpty())
            continue;
        xcb_shm_put_image(x, id, m_server->gc, std::uint16_t(pixels.width()), std::uint16_t(pixels.height()),
                          std::uint16_t(put.x()), std::uint16_t(put.y()), std::uint16_t(put.width()),
                          std::uint16_t(put.height()), std::int16_t(put.x()), std::int16_t(put.y()), m_server->depth,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, 0, buffer.segment, 0);
    }
    // Answered once the pixels above are drawn: the buffer is free again from then on.
    buffer.marker = xcb_get_input_focus(x).sequence;
    xcb_flush(x);
    m_server->next = 1 - index;
    m_unfinished = true;
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(area);
    Q_UNUSED(shape);
    Q_UNUSED(render);
    return false;
#endif
}

bool X11WindowFrames::finish()
{
    if (!std::exchange(m_unfinished, false))
        return true;
#if defined(TESSARYN_WINDOW_FRAMES)
    if (!m_server)
        return false;
    // The buffers' answers come after what they follow: once both are in, the server has applied
    // everything sent.
    const bool applied = awaitBuffer(0) && awaitBuffer(1);
    if (!applied)
        refuse();
    return applied;
#else
    return false;
#endif
}

void X11WindowFrames::release()
{
#if defined(TESSARYN_WINDOW_FRAMES)
    if (!m_server)
        return;
    freeBuffer(0);
    freeBuffer(1);
    if (m_server->gc && m_server->x->isConnected())
        xcb_free_gc(m_server->x->get(), m_server->gc);
    if (m_server->x->isConnected())
        xcb_flush(m_server->x->get());
    m_server.reset();
#endif
    m_unfinished = false;
}
