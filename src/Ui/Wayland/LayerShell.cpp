#include "Ui/Wayland/LayerShell.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/WaylandWait.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QtGui/QGuiApplication>

#include <algorithm>
#include <cstring>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

namespace {

// The oldest version with everything the panel uses (moving a surface to another layer).
constexpr std::uint32_t OldestUsable = 2;

struct Binding
{
    bool asked = false;
    wl_display *display = nullptr;
    zwlr_layer_shell_v1 *shell = nullptr;
    std::uint32_t version = 0;
    std::uint32_t name = 0;
};

Binding &binding()
{
    static Binding b;
    return b;
}

void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *b = static_cast<Binding *>(data);
    if (b->shell || !interface || std::strcmp(interface, zwlr_layer_shell_v1_interface.name) != 0
        || version < OldestUsable)
        return;
    b->version = std::min<std::uint32_t>(version, std::uint32_t(zwlr_layer_shell_v1_interface.version));
    b->name = name;
    b->shell = static_cast<zwlr_layer_shell_v1 *>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, b->version));
}

void globalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {global, globalRemoved};

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    b.asked = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    b.display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    if (!b.display)
        return;
    // The registry and the answer on a queue of our own, so Qt's events are not dispatched here.
    wl_event_queue *queue = wl_display_create_queue(b.display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(b.display));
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
    WaylandWait::roundtrip(b.display, queue, LayerShell::RoundTripTimeoutMs);
    wl_registry_destroy(registry);
    if (b.shell) {
        // Its layer surfaces are created on the queue the caller picks.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.shell), nullptr);
    }
    wl_event_queue_destroy(queue);
}

} // namespace

zwlr_layer_shell_v1 *LayerShell::shell()
{
    bindOnce();
    return binding().shell;
}

std::uint32_t LayerShell::version()
{
    bindOnce();
    return binding().version;
}

wl_display *LayerShell::display()
{
    bindOnce();
    return binding().display;
}
#else
zwlr_layer_shell_v1 *LayerShell::shell() { return nullptr; }
std::uint32_t LayerShell::version() { return 0; }
wl_display *LayerShell::display() { return nullptr; }
#endif
