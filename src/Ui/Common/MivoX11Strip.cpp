#include "Ui/Common/MivoX11Strip.h"

#include "Ui/Common/MivoX11.h"

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPlatformSurfaceEvent>
#include <QtGui/QWindow>

#if defined(TESSARYN_HAVE_XCB)
#include <cstdlib>
#include <xcb/xcb.h>
#if defined(TESSARYN_HAVE_XCB_SHAPE)
#include <xcb/shape.h>
#endif
#endif

MivoX11Strip::MivoX11Strip(QObject *parent) : QObject(parent) { }

MivoX11Strip::~MivoX11Strip() { destroy(); }

bool MivoX11Strip::available() { return MivoX11::connection() != nullptr; }

bool MivoX11Strip::show(QWindow *window, QPoint place, const QImage &image)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = m_id && !xcb_connection_has_error(m_connection) ? m_connection : MivoX11::connection();
    const bool words = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    // A window without its native side yet is not made one here: that is Qt's to do.
    if (!x || !window || !window->handle() || image.isNull() || !words
        || image.bytesPerLine() != qsizetype(image.width()) * 4) {
        hide();
        return false;
    }
    const auto parent = std::uint32_t(window->winId());
    if (m_id && (window != m_window || parent != m_parent))
        destroy();
    if (!m_id && !create(window, place, image.size())) {
        return false;
    }
    if (place != m_place || image.size() != m_size) {
        const std::uint32_t values[] = {std::uint32_t(place.x()), std::uint32_t(place.y()),
                                        std::uint32_t(image.width()), std::uint32_t(image.height())};
        xcb_configure_window(
            x, m_id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
            values);
        m_place = place;
        m_size = image.size();
    }
    if (!m_mapped) {
        // Without a background of its own the window shows what lies beneath until the image
        // arrives right after.
        xcb_map_window(x, m_id);
        m_mapped = true;
    }
    const auto length = std::uint32_t(image.sizeInBytes());
    // A frame that does not fit one request is Qt's to send.
    if (length / 4 + 8 > xcb_get_maximum_request_length(x)) {
        hide();
        return false;
    }
    xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, m_gc, std::uint16_t(image.width()), std::uint16_t(image.height()),
                  0, 0, 0, m_depth, length, image.constBits());
    xcb_flush(x);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(place);
    Q_UNUSED(image);
    return false;
#endif
}

void MivoX11Strip::hide()
{
    if (!m_mapped)
        return;
    m_mapped = false;
#if defined(TESSARYN_HAVE_XCB)
    if (xcb_connection_t *x = MivoX11::connection(); x && m_id && m_window) {
        xcb_unmap_window(x, m_id);
        xcb_flush(x);
    }
#endif
}

bool MivoX11Strip::create(QWindow *window, QPoint place, QSize size)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = MivoX11::connection();
    const auto parent = xcb_window_t(window->winId());
    // Two round trips, once per window: the pixels are sent in the parent's own layout.
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(x, parent);
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(x, parent);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(x, attributesAsked, nullptr);
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(x, geometryAsked, nullptr);
    const bool usable = attributes && geometry && MivoX11::takesImageWords(x, attributes->visual, geometry->depth);
    const std::uint8_t depth = geometry ? geometry->depth : 0;
    std::free(attributes);
    std::free(geometry);
    if (!usable)
        return false;

    m_id = xcb_generate_id(x);
    // Same depth, visual and colormap as the parent; no background, so nothing is painted over
    // the parent's content when the window maps or is uncovered.
    const std::uint32_t windowValues[] = {XCB_BACK_PIXMAP_NONE};
    xcb_create_window(x, XCB_COPY_FROM_PARENT, m_id, parent, std::int16_t(place.x()), std::int16_t(place.y()),
                      std::uint16_t(size.width()), std::uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXMAP, windowValues);
    m_gc = xcb_generate_id(x);
    // No exposure events come back for the images sent: nothing wakes the program after a frame.
    const std::uint32_t gcValues[] = {0};
    xcb_create_gc(x, m_gc, m_id, XCB_GC_GRAPHICS_EXPOSURES, gcValues);
#if defined(TESSARYN_HAVE_XCB_SHAPE)
    // An empty input shape: the pointer sees the parent, with no crossing into the strip.
    if (const xcb_query_extension_reply_t *shape = xcb_get_extension_data(x, &xcb_shape_id); shape && shape->present)
        xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_id, 0, 0, 0,
                             nullptr);
#endif
    m_window = window;
    m_connection = x;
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

void MivoX11Strip::destroy()
{
    if (!m_id)
        return;
#if defined(TESSARYN_HAVE_XCB)
    if (xcb_connection_t *x = MivoX11::connection()) {
        xcb_free_gc(x, m_gc);
        // A parent already gone took the child with it.
        if (m_window && m_window->handle())
            xcb_destroy_window(x, m_id);
        xcb_flush(x);
    }
#endif
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    m_connection = nullptr;
    m_parent = 0;
    m_id = 0;
    m_gc = 0;
    m_mapped = false;
}

bool MivoX11Strip::eventFilter(QObject *watched, QEvent *event)
{
    // The child goes before its parent does, while both still exist on the server.
    if (watched == m_window && event->type() == QEvent::PlatformSurface
        && static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType()
            == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        destroy();
    }
    return QObject::eventFilter(watched, event);
}
