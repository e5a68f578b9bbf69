#include "Ui/Common/MivoX11Strip.h"

#include "Ui/Common/MivoX11.h"

#include <QtGui/QImage>
#include <QtGui/QWindow>

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>
#endif

MivoX11Strip::MivoX11Strip(QObject *parent) : QObject(parent) { }

MivoX11Strip::~MivoX11Strip() = default;

bool MivoX11Strip::available() { return MivoX11::connection() != nullptr; }

bool MivoX11Strip::show(QWindow *window, QPoint place, const QImage &image)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = m_child.exists() && !xcb_connection_has_error(m_child.connection()) ? m_child.connection()
                                                                                              : MivoX11::connection();
    const bool words = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32;
    // A window without its native side yet is not made one here: that is Qt's to do.
    if (!x || !window || !window->handle() || image.isNull() || !words
        || image.bytesPerLine() != qsizetype(image.width()) * 4) {
        hide();
        return false;
    }
    if (m_child.exists() && !m_child.isChildOf(window))
        m_child.destroy();
    // One round trip, once per window: the pixels are sent in the parent's own layout.
    if (!m_child.exists()
        && !m_child.create(x, window, MivoX11ChildWindow::ask(x, std::uint32_t(window->winId())), place,
                           image.size())) {
        return false;
    }
    m_child.moveTo(place, image.size());
    // Without a background of its own the window shows what lies beneath until the image arrives
    // right after.
    m_child.map();
    const auto length = std::uint32_t(image.sizeInBytes());
    // A frame that does not fit one request is Qt's to send.
    if (length / 4 + 8 > xcb_get_maximum_request_length(x)) {
        hide();
        return false;
    }
    xcb_put_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, m_child.id(), m_child.gc(), std::uint16_t(image.width()),
                  std::uint16_t(image.height()), 0, 0, 0, m_child.depth(), length, image.constBits());
    xcb_flush(x);
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(place);
    Q_UNUSED(image);
    return false;
#endif
}

void MivoX11Strip::hide() { m_child.unmap(); }
