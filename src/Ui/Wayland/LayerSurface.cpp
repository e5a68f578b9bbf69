#include "Ui/Wayland/LayerSurface.h"

#include "Ui/Wayland/LayerShell.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <utility>

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/WaylandWait.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstdlib>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>
#endif

namespace {

// The namespace compositors show for the panel's layer surfaces (in their layer lists and rules).
constexpr const char *Namespace = "tessaryn";

#if defined(TESSARYN_HAVE_WAYLAND)
std::uint32_t wireLayer(LayerSurface::Layer layer)
{
    return layer == LayerSurface::Layer::top ? ZWLR_LAYER_SHELL_V1_LAYER_TOP : ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
}
#endif

} // namespace

LayerSurface::LayerSurface(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
    watchWindowHandle();
}

LayerSurface::~LayerSurface()
{
    detach();
#if defined(TESSARYN_HAVE_WAYLAND)
    if (m_queue)
        wl_event_queue_destroy(m_queue);
#endif
}

QString LayerSurface::layerName(Layer layer)
{
    return layer == Layer::top ? QStringLiteral("top") : QStringLiteral("overlay");
}

void LayerSurface::watchWindowHandle()
{
    QWindow *handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle) {
        m_handle->removeEventFilter(this);
        disconnect(m_handle, nullptr, this, nullptr);
    }
    detach();
    m_handle = handle;
    if (!handle)
        return;
    handle->installEventFilter(this);
    // Sent before Qt takes the window's surface down, so the layer surface goes first.
    connect(handle, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            detach();
    });
}

bool LayerSurface::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WinIdChange:
            watchWindowHandle();
            break;
        // The widget keeps the place the program gave it; Qt's Wayland window knows no place.
        case QEvent::Move:
            if (event->spontaneous() && m_placed && m_window->pos() != *m_placed) {
                // Qt moves a window whose surface enters another output to that output's top
                // left corner (a panel made for a display that appeared later): the program's
                // place stands.
                restorePlace();
                break;
            }
            if (!event->spontaneous())
                m_placed = m_window->pos();
            update(Send::withNextFrame);
            break;
        case QEvent::Resize:
            update(Send::withNextFrame);
            break;
        case QEvent::UpdateRequest:
            frameStarts();
            break;
        default:
            break;
        }
    } else if (watched == m_handle) {
        switch (event->type()) {
        case QEvent::Expose:
            // Before Qt draws the first frame of this show.
            if (m_handle->isVisible())
                attach();
            frameStarts();
            break;
        case QEvent::UpdateRequest:
            frameStarts();
            break;
        case QEvent::Hide:
            detach();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void LayerSurface::frameStarts()
{
    if (!m_surface || !m_handle)
        return;
    if (!m_handle->isExposed()) {
        // Qt draws nothing while the window is not exposed: no frame is shown (the compositor has
        // stopped asking for them), so a size held for one goes alone.
        if (m_sizeWithFrame)
            update(Send::now);
        return;
    }
    // Qt draws and commits a frame as it handles an expose or an update request: a held size goes
    // with it, and from the first one after the configure on, the surface shows a frame.
    if (m_configured)
        m_drawn = true;
    if (std::exchange(m_sizeWithFrame, false)) {
        // Whatever Qt painted meanwhile, this frame draws and commits.
        m_window->update();
        update(Send::uncommitted);
    }
}

bool LayerSurface::frameFollows() const { return m_configured && m_drawn && m_handle && m_handle->isExposed(); }

void LayerSurface::setLayer(Layer layer)
{
    if (m_layer == layer)
        return;
    m_layer = layer;
    // A new layer surface rather than set_layer (see the header); none while a dialog is open.
    if (m_aside)
        m_layerPending = true;
    else if (m_surface)
        showAgain();
}

void LayerSurface::setAside(bool aside)
{
    if (m_aside == aside)
        return;
    m_aside = aside;
    if (!aside && std::exchange(m_layerPending, false) && m_surface) {
        showAgain();
        return;
    }
    update(Send::now);
}

void LayerSurface::setKeyboardOnDemand(bool onDemand)
{
    if (m_keyboardOnDemand == onDemand)
        return;
    m_keyboardOnDemand = onDemand;
    update(Send::now);
}

void LayerSurface::setKeyboardExclusive(bool exclusive)
{
    if (m_keyboardExclusive == exclusive)
        return;
    m_keyboardExclusive = exclusive;
    update(Send::now);
}

#if defined(TESSARYN_HAVE_WAYLAND)
void LayerSurface::attach()
{
    zwlr_layer_shell_v1 *shell = LayerShell::shell();
    wl_display *display = LayerShell::display();
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!shell || !display || !native || !m_handle)
        return;
    auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", m_handle));
    if (!surface || (m_surface && surface == m_wlSurface))
        return;
    detach();
    QScreen *screen = m_handle->screen();
    auto *output = screen ? static_cast<wl_output *>(native->nativeResourceForScreen("output", screen)) : nullptr;
    if (!m_queue)
        m_queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<zwlr_layer_shell_v1 *>(wl_proxy_create_wrapper(shell));
    if (!m_queue || !wrapper)
        return;
    // Made on our queue, so that its first configure can be waited for without dispatching Qt's
    // events from inside Qt's expose handling.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), m_queue);
    m_surface = zwlr_layer_shell_v1_get_layer_surface(wrapper, surface, output, wireLayer(m_layer), Namespace);
    wl_proxy_wrapper_destroy(wrapper);
    if (!m_surface)
        return;
    static const zwlr_layer_surface_v1_listener listener = {&LayerSurface::configure, &LayerSurface::closed};
    zwlr_layer_surface_v1_add_listener(m_surface, &listener, this);
    m_wlSurface = surface;
    m_screen = screen;
    m_configured = false;
    m_closed = false;
    m_configuredSize = QSize();
    m_drawn = false;
    m_sizeWithFrame = false;
    ++m_surfacesMade;
    m_sentSize = QSize();
    m_sentPlace = QRect(-1, -1, 0, 0);
    m_sentAnchor = -1;
    m_sentKeyboard = -1;
    // Reserves nothing: other windows keep the whole screen, as under the X11 dock.
    zwlr_layer_surface_v1_set_exclusive_zone(m_surface, 0);
    update(Send::uncommitted);
    // The initial commit, without a buffer; the compositor answers with the first configure.
    wl_surface_commit(surface);
    WaylandWait::roundtrip(display, m_queue, LayerShell::RoundTripTimeoutMs);
    // From now on Qt's event handling dispatches its events (resizes, closing); what came
    // meanwhile is dispatched here.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(m_surface), nullptr);
    wl_display_dispatch_queue_pending(display, m_queue);
}

void LayerSurface::detach()
{
    if (!m_surface)
        return;
    zwlr_layer_surface_v1_destroy(m_surface);
    m_surface = nullptr;
    m_wlSurface = nullptr;
    m_screen = nullptr;
    m_configured = false;
    if (!m_cycling)
        m_reopenedAfterClose = false;
    if (wl_display *display = LayerShell::display())
        wl_display_flush(display);
}

void LayerSurface::update(Send send)
{
    if (!m_surface || !m_wlSurface || !m_handle)
        return;
    QScreen *screen = m_handle->screen();
    if (screen != m_screen) {
        // A layer surface stays on the output it was made for: a new one on the new display.
        showAgain();
        return;
    }
    const QRect window = m_window->geometry();
    const QRect display = screen ? screen->geometry() : QRect(window.topLeft(), window.size());
    // The compositor refuses a zero size on an axis not anchored at both ends.
    const QSize size(std::max(1, window.width()), std::max(1, window.height()));
    // Centred on the display (the usual case) the compositor centres it; otherwise it keeps to
    // the left edge at the window's distance from it.
    const bool centred = std::abs((2 * window.x() + window.width()) - (2 * display.x() + display.width())) <= 2;
    const int anchor = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | (centred ? 0 : ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // Set aside: wholly above the output's top edge.
    const int top = m_aside ? -size.height() : std::max(0, window.y() - display.y());
    const QRect place(centred ? 0 : std::max(0, window.x() - display.x()), top, 0, 0);
    const int keyboard = m_keyboardExclusive               ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
        : m_keyboardOnDemand && LayerShell::version() >= 4 ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND
                                                           : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    // Committed alone while the surface shows the old frame, a new size would have the compositor
    // place that frame where the new one goes: KWin moves the small panel from under a pointer
    // that rests where the panel grows, sends it a leave, and no enter while it does not move. So
    // the size waits for the frame Qt draws at it, but where none follows: before the surface shows
    // its first frame (its initial commit carries no buffer) and while Qt draws none.
    const bool holdSize = size != m_sentSize && send != Send::uncommitted && frameFollows();
    if (holdSize) {
        m_sizeWithFrame = true;
        m_window->update();
        // The place goes with the size it was given for.
        if (send == Send::withNextFrame)
            return;
    } else {
        m_sizeWithFrame = false;
    }
    bool changed = false;
    if (size != m_sentSize && !holdSize) {
        zwlr_layer_surface_v1_set_size(m_surface, uint32_t(size.width()), uint32_t(size.height()));
        m_sentSize = size;
        changed = true;
    }
    if (anchor != m_sentAnchor) {
        zwlr_layer_surface_v1_set_anchor(m_surface, uint32_t(anchor));
        m_sentAnchor = anchor;
        changed = true;
    }
    if (place.topLeft() != m_sentPlace.topLeft()) {
        zwlr_layer_surface_v1_set_margin(m_surface, place.y(), 0, 0, place.x());
        m_sentPlace = place;
        changed = true;
    }
    if (keyboard != m_sentKeyboard) {
        zwlr_layer_surface_v1_set_keyboard_interactivity(m_surface, uint32_t(keyboard));
        m_sentKeyboard = keyboard;
        changed = true;
    }
    if (changed && send != Send::uncommitted) {
        wl_surface_commit(m_wlSurface);
        wl_display_flush(LayerShell::display());
    }
}

void LayerSurface::configure(void *data, zwlr_layer_surface_v1 *surface, std::uint32_t serial, std::uint32_t width,
                             std::uint32_t height)
{
    auto *self = static_cast<LayerSurface *>(data);
    zwlr_layer_surface_v1_ack_configure(surface, serial);
    if (!self || surface != self->m_surface)
        return;
    self->m_configured = true;
    self->m_configuredSize = QSize(int(std::min<std::uint32_t>(width, 1u << 20)),
                                   int(std::min<std::uint32_t>(height, 1u << 20)));
    // The ack takes effect with the surface's next commit, and Qt, which knows nothing of the
    // layer surface, draws no frame for a configure: one is asked for, so that a commit follows.
    self->m_window->update();
}

void LayerSurface::closed(void *data, zwlr_layer_surface_v1 *surface)
{
    auto *self = static_cast<LayerSurface *>(data);
    if (self && surface == self->m_surface)
        self->closedByCompositor();
}

void LayerSurface::closedByCompositor()
{
    // Used no more: destroyed, and the window's surface with it by hiding the window.
    detach();
    m_closed = true;
    if (m_reopenedAfterClose)
        return;
    m_reopenedAfterClose = true;
    showAgain();
}
#else
void LayerSurface::attach() { }
void LayerSurface::detach() { }
void LayerSurface::update(Send) { }
void LayerSurface::configure(void *, zwlr_layer_surface_v1 *, std::uint32_t, std::uint32_t, std::uint32_t) { }
void LayerSurface::closed(void *, zwlr_layer_surface_v1 *) { }
void LayerSurface::closedByCompositor() { }
#endif

void LayerSurface::restorePlace()
{
    // Later, outside Qt's geometry handling.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_placed && m_window->pos() != *m_placed)
                m_window->move(*m_placed);
        },
        Qt::QueuedConnection);
}

void LayerSurface::showAgain()
{
    // Later, outside the compositor's event and Qt's geometry handling.
    if (m_showAgainPending)
        return;
    m_showAgainPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_showAgainPending = false;
            if (!m_window->isVisible())
                return;
            m_cycling = true;
            m_window->hide();
            m_window->show();
            m_cycling = false;
        },
        Qt::QueuedConnection);
}
