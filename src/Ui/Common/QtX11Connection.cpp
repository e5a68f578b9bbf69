/*
 * Hands out the xcb connection Qt already holds and answers questions about the X server through
 * it. rootWindow() and atom() start from connection() and give 0 when it is null, while
 * takesImageWords() works on the connection it is passed; screenNumber() and devicePixels() need
 * none. connection() and atom() keep results in function statics without a lock. Built without
 * TESSARYN_HAVE_XCB, the functions that need xcb return null, 0 or false.
 */
#include "Ui/Common/QtX11Connection.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSysInfo>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegion>
#include <QtGui/qguiapplication_platform.h>

#if defined(TESSARYN_HAVE_XCB)
#include <cstdlib>
#include <xcb/xcb.h>
#endif

xcb_connection_t *QtX11Connection::connection()
{
#if defined(TESSARYN_HAVE_XCB)
    if (!qGuiApp) {
        return nullptr;
    }
    // The application's connection lives as long as the application; looking it up casts
    // through the platform integration, which every frame of the panel's shape would repeat.
    static QPointer<QGuiApplication> lookedUpFor;
    // A null result is kept as well, so off X11 the lookup is not repeated. The QPointer clears
    // when its application is destroyed, which makes a later application look up its own
    // connection.
    static xcb_connection_t *kept = nullptr;
    xcb_connection_t *connection = nullptr;
    const bool mainThread = QThread::currentThread() == qGuiApp->thread();
    if (mainThread && lookedUpFor == qGuiApp) {
        connection = kept;
    } else {
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        connection = x11 ? x11->connection() : nullptr;
        if (mainThread) {
            lookedUpFor = qGuiApp;
            kept = connection;
        }
    }
    // Checked on every call, because a connection can break after it was kept.
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
#else
    return nullptr;
#endif
}

int QtX11Connection::screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype dot = display.lastIndexOf('.');
    // A dot counts only after the colon: ":0.1" gives 1, while "a.b:0" has its dot in the host
    // name and gives 0. With DISPLAY unset both positions are -1, which gives 0 too.
    if (dot <= display.lastIndexOf(':'))
        return 0;
    bool ok = false;
    const int number = display.mid(dot + 1).toInt(&ok);
    return ok && number >= 0 ? number : 0;
}

std::uint32_t QtX11Connection::rootWindow()
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = connection();
    if (!x)
        return 0;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    // Stops when the screens run out, so a number beyond the last one leaves rem at 0 and data is
    // not read.
    for (int skip = screenNumber(); skip > 0 && screens.rem > 0; --skip)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : 0;
#else
    return 0;
#endif
}

std::uint32_t QtX11Connection::atom(const char *name, bool onlyIfExists)
{
#if defined(TESSARYN_HAVE_XCB)
    xcb_connection_t *x = connection();
    if (!x || !name)
        return 0;
    // Atoms live as long as the X server, so each name costs one round trip per connection.
    static xcb_connection_t *internedFor = nullptr;
    static QHash<QByteArray, std::uint32_t> interned;
    // Atom numbers mean something only on the server that gave them, so another connection starts
    // with an empty table.
    if (internedFor != x) {
        interned.clear();
        internedFor = x;
    }
    const QByteArray key(name);
    // The key leaves out onlyIfExists: once a name has an atom, both kinds of request have the
    // same answer.
    if (const auto found = interned.constFind(key); found != interned.cend())
        return *found;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, onlyIfExists ? 1 : 0, std::uint16_t(key.size()), key.constData()), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    // xcb replies are allocated with malloc and belong to the caller; free accepts the null of a
    // failed request.
    std::free(reply);
    if (atom != 0)
        interned.insert(key, atom);
    return atom;
#else
    Q_UNUSED(name);
    Q_UNUSED(onlyIfExists);
    return 0;
#endif
}

bool QtX11Connection::takesImageWords(xcb_connection_t *connection, std::uint32_t visual, std::uint8_t depth)
{
#if defined(TESSARYN_HAVE_XCB)
    if (!connection || (depth != 24 && depth != 32))
        return false;
    const xcb_setup_t *setup = xcb_get_setup(connection);
    const std::uint8_t order = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                             : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    bool wordPerPixel = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        // Depth 24 may also be stored in 3 bytes a pixel, which rules out whole words. A pad above
        // 32 would lengthen some rows: at 64, three pixels take 16 bytes instead of 12.
        if (formats.data->depth == depth)
            wordPerPixel = formats.data->bits_per_pixel == 32 && formats.data->scanline_pad <= 32;
    }
    if (!wordPerPixel)
        return false;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem > 0; xcb_screen_next(&screens)) {
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem > 0; xcb_depth_next(&depths)) {
            // A visual listed only under another depth is not found, and the answer is false.
            if (depths.data->depth != depth)
                continue;
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
                 xcb_visualtype_next(&visuals)) {
                const xcb_visualtype_t &type = *visuals.data;
                if (type.visual_id == visual) {
                    // The masks must match a QImage word such as 0xRRGGBB exactly; a visual with
                    // red and blue exchanged is refused.
                    return (type._class == XCB_VISUAL_CLASS_TRUE_COLOR || type._class == XCB_VISUAL_CLASS_DIRECT_COLOR)
                        && type.red_mask == 0xff0000 && type.green_mask == 0xff00 && type.blue_mask == 0xff;
                }
            }
        }
    }
    return false;
#else
    Q_UNUSED(connection);
    Q_UNUSED(visual);
    Q_UNUSED(depth);
    return false;
#endif
}

QList<QRect> QtX11Connection::devicePixels(const QRegion &region, qreal scale)
{
    QList<QRect> rectangles;
    rectangles.reserve(region.rectCount());
    for (const QRect &rect : region) {
        // QRect's right and bottom are inclusive, so the edge one past them is scaled and 1 taken
        // off again. At scale 1.5, columns 0 to 2 become 0 to 4 and columns 3 to 5 become 5 to 8:
        // the shared edge 4.5 rounds to 5 for both, leaving neither gap nor overlap. Scaling
        // widths instead could break this.
        rectangles.append(
            QRect(QPoint(qRound(rect.left() * scale), qRound(rect.top() * scale)),
                  QPoint(qRound((rect.right() + 1) * scale) - 1, qRound((rect.bottom() + 1) * scale) - 1)));
    }
    return rectangles;
}
