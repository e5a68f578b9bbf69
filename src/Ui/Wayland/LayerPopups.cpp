#include "Ui/Wayland/LayerPopups.h"

#include "Ui/Wayland/LayerSurface.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <algorithm>

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/LayerShell.h"
#include "Ui/Wayland/WaylandSeat.h"
#include "Ui/Wayland/WaylandWait.h"
#include "Ui/Wayland/XdgPopupShell.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#endif

namespace {

bool isPopupWindow(const QWidget *widget)
{
    return widget->isWindow() && (widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip);
}

} // namespace

LayerPopups::LayerPopups(LayerSurface &layer, QWidget *window) : QObject(&layer), m_layer(layer), m_window(window)
{
#if defined(TESSARYN_HAVE_WAYLAND)
    // Every widget's show passes here: a popup is one of the application's top-level widgets,
    // made by Qt or by the views, and has to lose its role before Qt gives it one.
    QCoreApplication::instance()->installEventFilter(this);
#endif
}

LayerPopups::~LayerPopups()
{
    for (const std::unique_ptr<Popup> &popup : m_popups)
        detach(*popup);
}

bool LayerPopups::opensFromWindow(const QWidget *widget) const
{
    for (const QWidget *popup = widget; popup;) {
        const QWidget *parent = popup->parentWidget();
        if (!parent)
            return false;
        const QWidget *top = parent->window();
        if (top == m_window)
            return true;
        if (!isPopupWindow(top))
            return false;
        popup = top;
    }
    return false;
}

LayerPopups::Popup *LayerPopups::find(const QObject *object) const
{
    for (const std::unique_ptr<Popup> &popup : m_popups) {
        if (popup->widget == object || popup->handle == object)
            return popup.get();
    }
    return nullptr;
}

bool LayerPopups::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
        // Sent before Qt shows the platform window, which gives it its role.
        if (watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            if (isPopupWindow(widget) && !find(widget) && opensFromWindow(widget))
                adopt(widget);
        }
        break;
    case QEvent::Expose:
        // Before Qt draws the first frame of this show.
        if (Popup *popup = find(watched); popup && watched == popup->handle && popup->handle->isVisible()) {
            if (!attach(*popup)) {
                // Nothing may be drawn into a popup the compositor never configured: the
                // expose is not passed on, and the popup closes.
                QMetaObject::invokeMethod(
                    popup->widget,
                    [widget = popup->widget] {
                        if (widget)
                            widget->close();
                    },
                    Qt::QueuedConnection);
                return true;
            }
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // A popover that grows or moves while it is open.
        if (Popup *popup = find(watched); popup && watched == popup->widget)
            reposition(*popup);
        break;
    case QEvent::Hide:
        if (Popup *popup = find(watched))
            detach(*popup);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void LayerPopups::adopt(QWidget *widget)
{
    QWindow *handle = widget->windowHandle();
    if (!handle)
        return;
    widget->overrideWindowFlags(widget->windowFlags() | Qt::BypassWindowManagerHint);
    handle->setFlags(handle->flags() | Qt::BypassWindowManagerHint);
    auto popup = std::make_unique<Popup>();
    popup->widget = widget;
    popup->handle = handle;
    popup->parent = widget->parentWidget()->window();
    popup->grabs = widget->windowType() == Qt::Popup;
    popup->isMenu = qobject_cast<QMenu *>(widget) != nullptr;
    Popup *kept = popup.get();
    m_popups.push_back(std::move(popup));
    // Sent before Qt takes the window's surface down, so the role goes first.
    connect(handle, &QWindow::visibleChanged, this, [this, kept](bool visible) {
        if (!visible)
            detach(*kept);
    });
    connect(widget, &QObject::destroyed, this, [this, kept] { forget(*kept); });
}

void LayerPopups::forget(Popup &popup)
{
    detach(popup);
    m_popups.erase(std::remove_if(m_popups.begin(), m_popups.end(),
                                  [&popup](const std::unique_ptr<Popup> &kept) { return kept.get() == &popup; }),
                   m_popups.end());
}

#if defined(TESSARYN_HAVE_WAYLAND)
namespace {

// Where the program placed the popup relative to the window it opens from, in the coordinates the
// views placed it in (Qt's Wayland windows keep no place of their own on the screen); the anchor
// is kept inside that window, the rest is an offset. Slid back onto the output where it would
// leave it.
xdg_positioner *placement(xdg_wm_base *shell, const QWidget &widget, const QWidget &parent)
{
    xdg_positioner *positioner = xdg_wm_base_create_positioner(shell);
    const QRect placed = widget.geometry();
    const QWindow *fromHandle = parent.windowHandle();
    const QRect from = fromHandle ? QRect(fromHandle->mapToGlobal(QPoint()), fromHandle->size()) : parent.geometry();
    const QPoint relative = placed.topLeft() - from.topLeft();
    const QPoint anchor(std::clamp(relative.x(), 0, std::max(0, from.width() - 1)),
                        std::clamp(relative.y(), 0, std::max(0, from.height() - 1)));
    xdg_positioner_set_size(positioner, std::max(1, placed.width()), std::max(1, placed.height()));
    xdg_positioner_set_anchor_rect(positioner, anchor.x(), anchor.y(), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_offset(positioner, relative.x() - anchor.x(), relative.y() - anchor.y());
    xdg_positioner_set_constraint_adjustment(
        positioner, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y);
    return positioner;
}

// Whether a menu can open from inside a popup (a pull-down in a popover).
bool holdsMenus(const QWidget &widget) { return widget.findChild<QMenu *>() != nullptr; }

} // namespace

bool LayerPopups::attach(Popup &popup)
{
    xdg_wm_base *shell = XdgPopupShell::shell();
    wl_display *display = LayerShell::display();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!shell || !display || !native || !popup.widget || !popup.handle || !popup.parent)
        return true;
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", popup.handle));
    if (!surface || (popup.popup && surface == popup.surface))
        return true;
    detach(popup);
    // The parent's role: the layer surface, or the xdg surface of the popup it opens from.
    xdg_surface *parentSurface = nullptr;
    zwlr_layer_surface_v1 *parentLayer = nullptr;
    if (popup.parent == m_window) {
        parentLayer = m_layer.isConfigured() ? m_layer.handle() : nullptr;
        if (!parentLayer)
            return true;
    } else {
        const Popup *parent = find(popup.parent);
        if (!parent || !parent->xdg)
            return true;
        parentSurface = parent->xdg;
    }
    // A menu asks for the keyboard before its grab starts: a compositor may move no focus while
    // a grab lasts (sway does not), so a popover from which a menu can open asks before its own.
    popup.surface = surface;
    popup.takesKeyboard = popup.isMenu || (popup.grabs && holdsMenus(*popup.widget));
    popup.configured = false;
    if (popup.takesKeyboard)
        followKeyboard(&popup);
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<xdg_wm_base *>(wl_proxy_create_wrapper(shell));
    if (!queue || !wrapper) {
        if (wrapper)
            wl_proxy_wrapper_destroy(wrapper);
        if (queue)
            wl_event_queue_destroy(queue);
        popup.surface = nullptr;
        followKeyboard(nullptr);
        return true;
    }
    // Made on a queue of our own, so that the first configure can be waited for without
    // dispatching Qt's events from inside Qt's expose handling.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    popup.xdg = xdg_wm_base_get_xdg_surface(wrapper, surface);
    xdg_positioner *positioner = placement(wrapper, *popup.widget, *popup.parent);
    wl_proxy_wrapper_destroy(wrapper);
    popup.popup = xdg_surface_get_popup(popup.xdg, parentSurface, positioner);
    xdg_positioner_destroy(positioner);
    static const xdg_surface_listener surfaceListener = {&LayerPopups::surfaceConfigure};
    static const xdg_popup_listener popupListener = {&LayerPopups::popupConfigure, &LayerPopups::popupDone,
                                                     &LayerPopups::popupRepositioned};
    xdg_surface_add_listener(popup.xdg, &surfaceListener, &popup);
    xdg_popup_add_listener(popup.popup, &popupListener, &popup);
    if (parentLayer)
        zwlr_layer_surface_v1_get_popup(parentLayer, popup.popup);
    const QSize size = popup.widget->size();
    xdg_surface_set_window_geometry(popup.xdg, 0, 0, std::max(1, size.width()), std::max(1, size.height()));
    // With the serial of the press (or key) that opened it: a compositor may refuse a grab with
    // any other.
    if (popup.grabs) {
        if (wl_seat *seat = WaylandSeat::seat())
            xdg_popup_grab(popup.popup, seat, WaylandSeat::lastPressSerial());
    }
    // The initial commit, without a buffer; the compositor answers with the first configure,
    // which has to come before anything is drawn.
    wl_surface_commit(surface);
    const bool configured = WaylandWait::until(display, queue, popup.configured, LayerShell::RoundTripTimeoutMs);
    // From now on Qt's event handling dispatches their events (popup_done above all).
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(popup.xdg), nullptr);
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(popup.popup), nullptr);
    wl_display_dispatch_queue_pending(display, queue);
    wl_event_queue_destroy(queue);
    if (configured || popup.configured)
        return true;
    detach(popup);
    return false;
}

void LayerPopups::reposition(Popup &popup)
{
    if (!popup.popup || !popup.xdg || !popup.widget || !popup.parent || !popup.configured)
        return;
    xdg_wm_base *shell = XdgPopupShell::shell();
    if (!shell)
        return;
    const QSize size = popup.widget->size();
    if (popup.placedAs == popup.widget->geometry())
        return;
    popup.placedAs = popup.widget->geometry();
    // The size follows on the next commit; the place only where the compositor can move an open
    // popup.
    xdg_surface_set_window_geometry(popup.xdg, 0, 0, std::max(1, size.width()), std::max(1, size.height()));
    if (xdg_wm_base_get_version(shell) >= XDG_POPUP_REPOSITION_SINCE_VERSION) {
        xdg_positioner *positioner = placement(shell, *popup.widget, *popup.parent);
        xdg_popup_reposition(popup.popup, positioner, ++m_repositionToken);
        xdg_positioner_destroy(positioner);
    }
    if (wl_display *display = LayerShell::display())
        wl_display_flush(display);
}

void LayerPopups::detach(Popup &popup)
{
    if (!popup.popup && !popup.xdg) {
        if (popup.surface) {
            popup.surface = nullptr;
            followKeyboard(nullptr);
        }
        return;
    }
    // The compositor wants the topmost popup destroyed first.
    for (const std::unique_ptr<Popup> &child : m_popups) {
        if (child.get() != &popup && child->parent == popup.widget)
            detach(*child);
    }
    if (popup.popup)
        xdg_popup_destroy(popup.popup);
    if (popup.xdg)
        xdg_surface_destroy(popup.xdg);
    popup.popup = nullptr;
    popup.xdg = nullptr;
    popup.surface = nullptr;
    popup.configured = false;
    followKeyboard(nullptr);
    if (wl_display *display = LayerShell::display())
        wl_display_flush(display);
}

void LayerPopups::followKeyboard(const Popup *opening)
{
    const bool menuOpen = std::any_of(m_popups.cbegin(), m_popups.cend(), [opening](const auto &popup) {
        return popup->takesKeyboard && (popup->popup || popup.get() == opening);
    });
    m_layer.setKeyboardExclusive(menuOpen);
}

void LayerPopups::surfaceConfigure(void *data, xdg_surface *surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    auto *popup = static_cast<Popup *>(data);
    if (popup && popup->xdg == surface && !popup->configured) {
        popup->configured = true;
        if (popup->widget)
            popup->placedAs = popup->widget->geometry();
    }
}

void LayerPopups::popupConfigure(void *, xdg_popup *, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { }

void LayerPopups::popupRepositioned(void *, xdg_popup *, std::uint32_t) { }

void LayerPopups::popupDone(void *data, xdg_popup *done)
{
    auto *popup = static_cast<Popup *>(data);
    if (!popup || popup->popup != done || !popup->widget)
        return;
    // Later, outside the compositor's event: closing takes the popup's surface down.
    QMetaObject::invokeMethod(
        popup->widget,
        [widget = popup->widget] {
            if (widget)
                widget->close();
        },
        Qt::QueuedConnection);
}
#else
bool LayerPopups::attach(Popup &) { return true; }
void LayerPopups::reposition(Popup &) { }
void LayerPopups::detach(Popup &) { }
void LayerPopups::followKeyboard(const Popup *) { }
void LayerPopups::surfaceConfigure(void *, xdg_surface *, std::uint32_t) { }
void LayerPopups::popupConfigure(void *, xdg_popup *, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { }
void LayerPopups::popupRepositioned(void *, xdg_popup *, std::uint32_t) { }
void LayerPopups::popupDone(void *, xdg_popup *) { }
#endif
