#include "Ui/Common/Compositor.h"

#include "Ui/Common/QtX11Connection.h"

#include <QtCore/QByteArray>
#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QRegion>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <optional>

#if defined(TESSARYN_HAVE_QPA_NATIVE_INTERFACE)
#include <QtGui/QScreen>

#include <qpa/qplatformnativeinterface.h>
#endif

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>
#if defined(TESSARYN_HAVE_XCB_SHAPE)
#include <vector>
#include <xcb/shape.h>
#endif

#include <cstdlib>
#endif

namespace {

std::function<Compositor::Shaping()> &probeOverride()
{
    static std::function<Compositor::Shaping()> probe;
    return probe;
}

std::function<void(QWidget *, const QRegion &)> &inputRegionOverride()
{
    static std::function<void(QWidget *, const QRegion &)> hook;
    return hook;
}

std::optional<bool> &heardOwner()
{
    static std::optional<bool> owned;
    return owned;
}

#if defined(TESSARYN_HAVE_XCB)
bool x11CompositorRuns()
{
    if (const std::optional<bool> &heard = heardOwner()) {
        return *heard;
    }
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection) {
        return false;
    }
#if defined(TESSARYN_HAVE_QPA_NATIVE_INTERFACE)
    // Qt follows the compositor's selection from the server's notices, so its answer costs no
    // round trip: a panel that redraws every second then wakes once per redraw.
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    QScreen *screen = QGuiApplication::primaryScreen();
    if (native && screen) {
        return native->nativeResourceForScreen("compositingenabled", screen) != nullptr;
    }
#endif
    // The panel asks on every resize and move of an animation; a compositor starting or stopping
    // is rare, so one answer serves for a second instead of a server round trip per frame.
    static QElapsedTimer answered;
    static bool owned = false;
    if (answered.isValid() && answered.elapsed() < 1000) {
        return owned;
    }
    // The name exists only once some compositor has run; until then it is asked for again.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QtX11Connection::screenNumber());
    const xcb_atom_t selection = QtX11Connection::atom(name.constData(), true);
    owned = false;
    if (selection != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
    }
    answered.start();
    return owned;
}
#endif

} // namespace

Compositor::Shaping Compositor::shaping()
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

bool Compositor::cutsOpaqueWindows()
{
    return QGuiApplication::platformName() == QLatin1StringView("xcb") && shaping() == Shaping::mask;
}

void Compositor::heardSelectionOwner(bool owned) { heardOwner() = owned; }

void Compositor::setProbe(std::function<Shaping()> probe) { probeOverride() = std::move(probe); }

void Compositor::setInputRegion(QWidget *window, const QRegion &region)
{
    if (const auto &hook = inputRegionOverride()) {
        hook(window, region);
        return;
    }
    // On Wayland a window's mask is its surface's input region (and Qt keeps it across shows).
    if (window && QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"))) {
        if (QWindow *handle = window->windowHandle()) {
            handle->setMask(region);
        }
        return;
    }
    setX11Shape(window, region, false);
}

bool Compositor::setWindowShape(QWidget *window, const QRegion &region, Send send)
{
    return setX11Shape(window, region, true, send);
}

bool Compositor::setExposureNotices(QWidget *window, bool wanted)
{
#if defined(TESSARYN_HAVE_XCB)
    if (!window || !window->testAttribute(Qt::WA_WState_Created)
        || QGuiApplication::platformName() != QLatin1StringView("xcb")) {
        return false;
    }
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection) {
        return false;
    }
    const auto id = xcb_window_t(window->winId());
    // Qt chose the window's events; only the exposure bit changes. The mask is read from the
    // server on every change: Qt may have changed it meanwhile.
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, id), nullptr);
    if (!attributes) {
        return false;
    }
    const uint32_t mask = wanted ? attributes->your_event_mask | XCB_EVENT_MASK_EXPOSURE
                                 : attributes->your_event_mask & ~uint32_t(XCB_EVENT_MASK_EXPOSURE);
    const bool changed = mask != attributes->your_event_mask;
    std::free(attributes);
    if (changed) {
        xcb_change_window_attributes(connection, id, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(wanted);
    return false;
#endif
}

bool Compositor::setX11Shape(QWidget *window, const QRegion &region, bool bounding, Send send)
{
#if defined(TESSARYN_HAVE_XCB_SHAPE)
    if (!window || QGuiApplication::platformName() != QLatin1StringView("xcb")) {
        return false;
    }
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection) {
        return false;
    }
    const auto id = xcb_window_t(window->winId());
    const xcb_shape_kind_t kind = bounding ? XCB_SHAPE_SK_BOUNDING : XCB_SHAPE_SK_INPUT;
    if (region.isEmpty()) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, kind, id, 0, 0, XCB_NONE);
    } else {
        // The region is in device-independent pixels; the X window in device pixels.
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(size_t(region.rectCount()));
        for (const QRect &device : QtX11Connection::devicePixels(region, window->devicePixelRatioF())) {
            rectangles.push_back(
                {int16_t(device.x()), int16_t(device.y()), uint16_t(device.width()), uint16_t(device.height())});
        }
        xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, kind, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             uint32_t(rectangles.size()), rectangles.data());
    }
    if (send == Send::now) {
        xcb_flush(connection);
    }
    return true;
#else
    Q_UNUSED(window);
    Q_UNUSED(region);
    Q_UNUSED(bounding);
    Q_UNUSED(send);
    return false;
#endif
}

void Compositor::setInputRegionHook(std::function<void(QWidget *, const QRegion &)> hook)
{
    inputRegionOverride() = std::move(hook);
}
