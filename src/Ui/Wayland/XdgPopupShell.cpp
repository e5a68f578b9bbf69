#include "Ui/Wayland/XdgPopupShell.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/MivoLayerShell.h"
#include "Ui/Wayland/MivoWaylandWait.h"
#include "xdg-shell-client-protocol.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace {

// The oldest versions with what the popups use: xdg_wm_base 1 has every request sent; wl_seat
// needs nothing past its first version.
constexpr std::uint32_t HighestShell = 3;

struct Binding
{
    bool asked = false;
    xdg_wm_base *shell = nullptr;
    wl_seat *seat = nullptr;
};

Binding &binding()
{
    static Binding b;
    return b;
}

void ping(void *, xdg_wm_base *shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }

const xdg_wm_base_listener ShellListener = {ping};

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *b = static_cast<Binding *>(data);
    if (!interface)
        return;
    if (!b->shell && std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        b->shell = static_cast<xdg_wm_base *>(
            wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, HighestShell)));
    } else if (!b->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        b->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    }
}

void globalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {global, globalRemoved};

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    b.asked = true;
    wl_display *display = MivoLayerShell::display();
    if (!display)
        return;
    // The registry and its answer on a queue of our own, so Qt's events are not dispatched here.
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    if (!queue || !wrapper) {
        if (wrapper)
            wl_proxy_wrapper_destroy(wrapper);
        if (queue)
            wl_event_queue_destroy(queue);
        return;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    wl_registry *registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(registry, &RegistryListener, &b);
    MivoWaylandWait::roundtrip(display, queue, MivoLayerShell::RoundTripTimeoutMs);
    wl_registry_destroy(registry);
    // From now on the compositor's pings and the seat's news come with Qt's events.
    if (b.shell) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.shell), nullptr);
        xdg_wm_base_add_listener(b.shell, &ShellListener, nullptr);
    }
    if (b.seat)
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.seat), nullptr);
    wl_event_queue_destroy(queue);
}

} // namespace

xdg_wm_base *XdgPopupShell::shell()
{
    bindOnce();
    return binding().shell;
}

wl_seat *XdgPopupShell::seat()
{
    bindOnce();
    return binding().seat;
}

unsigned XdgPopupShell::lastInputSerial()
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? unsigned(reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial"))) : 0;
}
#else
xdg_wm_base *XdgPopupShell::shell() { return nullptr; }
wl_seat *XdgPopupShell::seat() { return nullptr; }
unsigned XdgPopupShell::lastInputSerial() { return 0; }
#endif
