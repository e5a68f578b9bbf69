/*
 * Decides how the notch window can show its outline and limits where that window takes input. The
 * shaping answer comes from the Qt platform name and, on X11, from whether a compositing manager
 * owns its selection. The input region goes straight to the X server through the shape extension.
 * Both entry points first consult a replaceable function kept for the life of the process, and
 * when one is set the platform code is bypassed.
 */
#include "Ui/Notch/MivoCompositor.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegion>
#include <QtGui/qguiapplication_platform.h>
#include <QtWidgets/QWidget>

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>
#if defined(TESSARYN_HAVE_XCB_SHAPE)
#include <xcb/shape.h>

#include <vector>
#endif

#include <cstdlib>
#endif

namespace {

// A function-local static, built on first use, so it can be set before any other code here has
// run. While it is empty, shaping() asks the platform.
std::function<MivoCompositor::Shaping()> &probeOverride()
{
    static std::function<MivoCompositor::Shaping()> probe;
    return probe;
}

std::function<void(QWidget *, const QRegion &)> &inputRegionOverride()
{
    static std::function<void(QWidget *, const QRegion &)> hook;
    return hook;
}

#if defined(TESSARYN_HAVE_XCB)
// Null when there is no application object or Qt isn't running on X11; callers must check. Qt owns
// the connection, so it must not be closed here.
xcb_connection_t *x11Connection()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool x11CompositorRuns()
{
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        return false;
    }
    int screen = 0;
    if (const xcb_setup_t *setup = xcb_get_setup(connection); !setup) {
        return false;
    }
    // The default screen number sits after the dot of the display name ("host:0.1").
    const QByteArray display = qgetenv("DISPLAY");
    // The dot counts only after the last colon: "host:0.1" gives screen 1, while "my.host:0" has
    // its dot in the host name and stays on screen 0.
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) {
        screen = std::atoi(display.constData() + dot + 1);
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // The argument 1 means "only if it exists": an atom nobody has created comes back as
    // XCB_ATOM_NONE, which already answers no.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) {
        return false;
    }
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        // xcb replies are allocated with malloc and belong to the caller; free() accepts the null
        // of a failed request.
        std::free(owner);
    }
    std::free(atom);
    return owned;
}
#endif

} // namespace

MivoCompositor::Shaping MivoCompositor::shaping()
{
    if (const auto &probe = probeOverride()) {
        return probe();
    }
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1StringView("wayland"))) {
        return Shaping::translucent;
    }
    if (platform == QLatin1StringView("xcb")) {
#if defined(TESSARYN_HAVE_XCB)
        return x11CompositorRuns() ? Shaping::translucent : Shaping::mask;
#else
        // Without a way to ask, cutting the window shows the shape either way.
        return Shaping::mask;
#endif
    }
    return Shaping::none;
}

void MivoCompositor::setProbe(std::function<Shaping()> probe) { probeOverride() = std::move(probe); }

void MivoCompositor::setInputRegion(QWidget *window, const QRegion &region)
{
    // The hook gets the arguments unchecked, even a null window, and nothing is sent to the X
    // server.
    if (const auto &hook = inputRegionOverride()) {
        hook(window, region);
        return;
    }
#if defined(TESSARYN_HAVE_XCB_SHAPE)
    if (!window || QGuiApplication::platformName() != QLatin1StringView("xcb")) {
        return;
    }
    xcb_connection_t *connection = x11Connection();
    if (!connection) {
        return;
    }
    const auto id = xcb_window_t(window->winId());
    if (region.isEmpty()) {
        // A mask of XCB_NONE removes the input shape, so an empty region makes the whole window
        // take input, not none of it.
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_NONE);
    } else {
        // The region is in device-independent pixels; the X window in device pixels.
        const qreal scale = window->devicePixelRatioF();
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(size_t(region.rectCount()));
        for (const QRect &rect : region) {
            // Edges are rounded, not widths, so adjoining rectangles still meet. At scale 1.5, x 1
            // to 2 becomes 2 to 4, and a neighbour starting at 3 starts at 5.
            const QRect device(QPoint(qRound(rect.left() * scale), qRound(rect.top() * scale)),
                               QPoint(qRound((rect.right() + 1) * scale) - 1, qRound((rect.bottom() + 1) * scale) - 1));
            rectangles.push_back(
                {int16_t(device.x()), int16_t(device.y()), uint16_t(device.width()), uint16_t(device.height())});
        }
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
    }
    // xcb buffers requests; without the flush the new shape could wait until something else is
    // sent.
    xcb_flush(connection);
#else
    Q_UNUSED(window);
    Q_UNUSED(region);
#endif
}

void MivoCompositor::setInputRegionHook(std::function<void(QWidget *, const QRegion &)> hook)
{
    inputRegionOverride() = std::move(hook);
}
