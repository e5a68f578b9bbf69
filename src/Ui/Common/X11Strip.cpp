#include "Ui/Common/X11Strip.h"

#include "Ui/Common/QtX11Connection.h"

#include <QtGui/QImage>
#include <QtGui/QWindow>

#include <algorithm>

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>
#endif

X11Strip::X11Strip(QObject *parent) : QObject(parent)
{
    // The parent takes the child with it; the image is the strip's own to free.
    connect(&m_child, &X11ChildWindow::parentGoing, this, &X11Strip::releaseAll);
}

X11Strip::~X11Strip() { releaseAll(); }

void X11Strip::releaseAll()
{
    dropKept();
    releaseImage();
}

void X11Strip::releaseImage()
{
#if defined(TESSARYN_HAVE_XCB)
    if (m_image && m_child.exists() && !xcb_connection_has_error(m_child.connection()))
        xcb_free_pixmap(m_child.connection(), m_image);
#endif
    m_image = 0;
    m_imageSize = QSize();
}

bool X11Strip::available() { return QtX11Connection::connection() != nullptr; }

namespace {

#if defined(TESSARYN_HAVE_XCB)
// Makes `image` the child's background and shows it: at once, and whenever the child is uncovered
// the server repaints it with nothing asked of the program (an opaque parent keeps no pixels of
// its children).
void showBackground(xcb_connection_t *x, X11ChildWindow &child, std::uint32_t image)
{
    const std::uint32_t background[] = {image};
    xcb_change_window_attributes(x, child.id(), XCB_CW_BACK_PIXMAP, background);
    if (child.isMapped())
        xcb_clear_area(x, 0, child.id(), 0, 0, 0, 0);
    else
        child.map();
}
#endif

// Images whose pixels are sent as they lie in memory.
bool sendsAsIs(const QImage &image)
{
    const bool words = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    return !image.isNull() && words && image.bytesPerLine() == qsizetype(image.width()) * 4;
}

} // namespace

bool X11Strip::show(QWindow *window, QPoint place, const QImage &image)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = m_child.exists() && !xcb_connection_has_error(m_child.connection())
        ? m_child.connection()
        : QtX11Connection::connection();
    // A window without its native side yet is not made one here: that is Qt's to do.
    if (!x || !window || !window->handle() || !sendsAsIs(image)) {
        hide();
        return false;
    }
    if (m_child.exists() && !m_child.isChildOf(window)) {
        releaseAll();
        m_child.destroy();
    }
    // One round trip, once per window: the pixels are sent in the parent's own layout.
    if (!m_child.exists()
        && !m_child.create(x, window, X11ChildWindow::ask(x, std::uint32_t(window->winId())), place, image.size())) {
        return false;
    }
    const auto length = std::uint32_t(image.sizeInBytes());
    // A frame that does not fit one request is Qt's to send.
    if (length / 4 + 8 > xcb_get_maximum_request_length(x)) {
        hide();
        return false;
    }
    m_child.moveTo(place, image.size());
    if (m_image && m_imageSize != image.size())
        releaseImage();
    if (!m_image) {
        m_image = xcb_generate_id(x);
        m_imageSize = image.size();
        xcb_create_pixmap(x, m_child.depth(), m_image, m_child.id(), std::uint16_t(image.width()),
                          std::uint16_t(image.height()));
    }
    xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_image, m_child.gc(), std::uint16_t(image.width()),
                  std::uint16_t(image.height()), 0, 0, 0, m_child.depth(), length, image.constBits());
    // Set again after each drawing, since a server may copy a background when it is set.
    showBackground(x, m_child, m_image);
    xcb_flush(x);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(place);
    Q_UNUSED(image);
    return false;
#endif
}

void X11Strip::hide()
{
    dropKept();
    m_child.unmap();
}

std::uint32_t X11Strip::keep(const QImage &image)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = m_child.connection();
    if (!m_child.exists() || xcb_connection_has_error(x) || !sendsAsIs(image) || m_kept.size() >= MostKept
        || m_keptBytes + image.sizeInBytes() > MostKeptBytes
        || image.sizeInBytes() / 4 + 8 > qsizetype(xcb_get_maximum_request_length(x))) {
        return 0;
    }
    const std::uint32_t key = xcb_generate_id(x);
    xcb_create_pixmap(x, m_child.depth(), key, m_child.id(), std::uint16_t(image.width()),
                      std::uint16_t(image.height()));
    xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, key, m_child.gc(), std::uint16_t(image.width()),
                  std::uint16_t(image.height()), 0, 0, 0, m_child.depth(), std::uint32_t(image.sizeInBytes()),
                  image.constBits());
    m_kept.append(Kept{key, image.size(), image.sizeInBytes()});
    m_keptBytes += image.sizeInBytes();
    return key;
#else
    Q_UNUSED(image);
    return 0;
#endif
}

void X11Strip::flush()
{
#if defined(TESSARYN_HAVE_XCB)
    if (m_child.exists() && !xcb_connection_has_error(m_child.connection()))
        xcb_flush(m_child.connection());
#endif
}

bool X11Strip::showKept(std::uint32_t key, QPoint place)
{
#if defined(TESSARYN_HAVE_XCB)
    const auto found = std::find_if(m_kept.cbegin(), m_kept.cend(),
                                    [key](const Kept &kept) { return kept.key == key; });
    xcb_connection_t *x = m_child.connection();
    if (!key || found == m_kept.cend() || !m_child.exists() || xcb_connection_has_error(x))
        return false;
    m_child.moveTo(place, found->size);
    // The window keeps its background when the image is freed: dropping it later is safe.
    showBackground(x, m_child, key);
    return true;
#else
    Q_UNUSED(key);
    Q_UNUSED(place);
    return false;
#endif
}

void X11Strip::drop(std::uint32_t key)
{
    const auto found = std::find_if(m_kept.cbegin(), m_kept.cend(),
                                    [key](const Kept &kept) { return kept.key == key; });
    if (found == m_kept.cend())
        return;
#if defined(TESSARYN_HAVE_XCB)
    if (m_child.exists() && !xcb_connection_has_error(m_child.connection()))
        xcb_free_pixmap(m_child.connection(), key);
#endif
    m_keptBytes -= found->bytes;
    m_kept.erase(found);
}

void X11Strip::dropKept()
{
    while (!m_kept.isEmpty())
        drop(m_kept.constLast().key);
}
