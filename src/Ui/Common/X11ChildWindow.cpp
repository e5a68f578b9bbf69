/*
 * Keeps one X11 window inside a Qt window, on an xcb connection the caller passes in. The caller
 * gets a Parent from ask() or askBesideQt(), gives it to create() and then calls map(). create(),
 * moveTo() and map() leave flushing to the caller, while unmap() and destroy() flush themselves. A
 * nonzero m_id marks the child as existing; without xcb it stays 0, so the other calls do nothing.
 * An event filter on the parent destroys the child before the native window goes.
 */
#include "Ui/Common/X11ChildWindow.h"

#include "Ui/Common/QtX11Connection.h"

#include <QtCore/QEvent>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/QWindow>

#if defined(TESSARYN_HAVE_XCB)
#include "X11/X11Connection.h"

#include <xcb/xcb.h>
#if defined(TESSARYN_HAVE_XCB_SHAPE)
#include <xcb/shape.h>
#endif
#endif

X11ChildWindow::X11ChildWindow(QObject *parent) : QObject(parent) { }

X11ChildWindow::~X11ChildWindow() { destroy(); }

X11ChildWindow::Parent X11ChildWindow::ask(xcb_connection_t *connection, std::uint32_t window)
{
    Parent parent;
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = connection;
    // Both requests are sent before either reply is awaited, which keeps this to one round trip.
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(x, window);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(x, window);
    const auto attributes = x11Reply(xcb_get_window_attributes_reply(x, attributesAsked, nullptr));
    const auto geometry = x11Reply(xcb_get_geometry_reply(x, geometryAsked, nullptr));
    if (geometry) {
        parent.answered = true;
        parent.root = geometry->root;
        parent.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        parent.depth = geometry->depth;
    }
    // Without attributes there is no visual to check, so this stays false even though the window
    // answered, and create() then refuses it.
    parent.takesImageWords = attributes && geometry
        && QtX11Connection::takesImageWords(x, attributes->visual, geometry->depth);
#else
    Q_UNUSED(connection);
    Q_UNUSED(window);
#endif
    return parent;
}

X11ChildWindow::Parent X11ChildWindow::askBesideQt(xcb_connection_t *connection, std::uint32_t window,
                                                   QRect *qtGeometry)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *qt = QtX11Connection::connection();
    if (!qt || !connection)
        return {};
    const auto seenByQt = x11Reply(xcb_get_geometry_reply(qt, xcb_get_geometry(qt, window), nullptr));
    if (!seenByQt)
        return {};
    // Written before the comparison below, so it can be filled in even when the result comes back
    // unanswered.
    if (qtGeometry)
        *qtGeometry = QRect(seenByQt->x, seenByQt->y, seenByQt->width, seenByQt->height);
    const Parent parent = ask(connection, window);
    // An ask() that got no geometry has root 0, which matches no real root window, so it is turned
    // away here too.
    if (parent.root != seenByQt->root || parent.depth != seenByQt->depth)
        return {};
    return parent;
#else
    Q_UNUSED(connection);
    Q_UNUSED(window);
    Q_UNUSED(qtGeometry);
    return {};
#endif
}

bool X11ChildWindow::create(xcb_connection_t *connection, QWindow *window, const Parent &parent, QPoint place,
                            QSize size)
{
    // Runs before the checks, so a refused create() also leaves no earlier child behind.
    destroy();
#if defined(TESSARYN_HAVE_XCB)
    if (!connection || !window || !parent.takesImageWords)
        return false;
    xcb_connection_t *x = connection;
    const auto parentId = xcb_window_t(window->winId());
    m_id = xcb_generate_id(x);
    // Same depth, visual and colormap as the parent; no background, so nothing is painted over
    // the parent's content when the child maps or is uncovered, before its own pixels come.
    const std::uint32_t windowValues[] = {XCB_BACK_PIXMAP_NONE};
    // The server wants a nonzero width and height. The request is unchecked, so a refusal would
    // arrive later as an error on the connection, not here.
    xcb_create_window(x, XCB_COPY_FROM_PARENT, m_id, parentId, std::int16_t(place.x()), std::int16_t(place.y()),
                      std::uint16_t(size.width()), std::uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, windowValues);
    m_gc = xcb_generate_id(x);
    // No exposure events come back for the images sent: nothing wakes the program after a frame.
    const std::uint32_t gcValues[] = {0};
    xcb_create_gc(x, m_gc, m_id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
#if defined(TESSARYN_HAVE_XCB_SHAPE)
    // An empty input shape: the pointer sees the parent, with no crossing into the child.
    if (const xcb_query_extension_reply_t *shape = xcb_get_extension_data(x, &xcb_shape_id); shape && shape->present)
        xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_id, 0, 0, 0,
                             nullptr);
#endif
    m_window = window;
    m_connection = x;
    m_parent = parentId;
    m_depth = parent.depth;
    m_place = place;
    m_size = size;
    m_mapped = false;
    window->installEventFilter(this);
    return true;
#else
    Q_UNUSED(connection);
    Q_UNUSED(window);
    Q_UNUSED(parent);
    Q_UNUSED(place);
    Q_UNUSED(size);
    return false;
#endif
}

void X11ChildWindow::destroy()
{
    // Makes repeated calls harmless: create(), the destructor and eventFilter() all call this
    // without asking whether a child exists.
    if (!m_id)
        return;
#if defined(TESSARYN_HAVE_XCB)
    // The connection is used here, so it must outlive the child. A broken one takes no more
    // requests, but the fields below are still reset.
    if (!xcb_connection_has_error(m_connection)) {
        xcb_free_gc(m_connection, m_gc);
        // A parent already gone took the child with it.
        if (m_window && m_window->handle())
            xcb_destroy_window(m_connection, m_id);
        xcb_flush(m_connection);
    }
#endif
    if (m_window)
        m_window->removeEventFilter(this);
    // Depth, place and size keep their last values, so their getters mean something only while
    // exists() is true.
    m_window = nullptr;
    m_connection = nullptr;
    m_parent = 0;
    m_id = 0;
    m_gc = 0;
    m_mapped = false;
}

bool X11ChildWindow::isChildOf(QWindow *window) const
{
    // Qt can give the same QWindow a new native window, so the id is compared with the one the
    // child was created in.
    return m_id && window && window == m_window && std::uint32_t(window->winId()) == m_parent;
}

bool X11ChildWindow::moveTo(QPoint place, QSize size)
{
    if (!m_id || (place == m_place && size == m_size))
        return false;
#if defined(TESSARYN_HAVE_XCB)
    const std::uint32_t values[] = {std::uint32_t(place.x()), std::uint32_t(place.y()), std::uint32_t(size.width()),
                                    std::uint32_t(size.height())};
    // The server reads one value per mask bit, lowest bit first: x, y, width, height. With only
    // the first two bits set, the last two values are ignored. A negative x or y survives the
    // unsigned cast, as the server takes the low 16 bits as signed.
    std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    if (size != m_size)
        mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    xcb_configure_window(m_connection, m_id, mask, values);
#endif
    m_place = place;
    m_size = size;
    return true;
}

void X11ChildWindow::map()
{
    if (!m_id || m_mapped)
        return;
#if defined(TESSARYN_HAVE_XCB)
    xcb_map_window(m_connection, m_id);
#endif
    m_mapped = true;
}

void X11ChildWindow::unmap()
{
    if (!m_mapped)
        return;
    // Cleared even when no request can be sent below, so the state never claims a child on screen
    // after this call.
    m_mapped = false;
#if defined(TESSARYN_HAVE_XCB)
    if (m_window && !xcb_connection_has_error(m_connection)) {
        xcb_unmap_window(m_connection, m_id);
        xcb_flush(m_connection);
    }
#endif
}

bool X11ChildWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The child goes before its parent does, while both still exist on the server.
    if (watched == m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        // Emitted while the child still exists: X11FrameQueue frees its pixmap in answer, and its
        // own destroy() does so only while there is a child. That call already destroys the child,
        // so the one below then finds m_id 0 and returns.
        emit parentGoing();
        destroy();
    }
    // The base class returns false, so the window still receives the event itself.
    return QObject::eventFilter(watched, event);
}
