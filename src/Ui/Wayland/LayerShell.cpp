/*
 * Each accessor first runs the same one-time lookup, then reads its result from one shared record,
 * so the order in which callers use them does not matter. Without Wayland support compiled in, the
 * accessors return constants.
 */
#include "Ui/Wayland/LayerShell.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/WaylandGlobals.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QtGui/QGuiApplication>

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
};

Binding &binding()
{
    static Binding b;
    return b;
}

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    // Set before the checks below, so a failed attempt is final too: a first call made before the
    // QGuiApplication exists finds no platform name and leaves the shell null for the whole run.
    b.asked = true;
    if (!QGuiApplication::platformName().startsWith(QLatin1StringView("wayland")))
        return;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native)
        return;
    // Stored before the shell is bound, so display() can be non-null while shell() is null;
    // callers have to test both.
    b.display = static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
    if (!b.display)
        return;
    WaylandGlobals globals(b.display, LayerShell::RoundTripTimeoutMs);
    b.shell = static_cast<zwlr_layer_shell_v1 *>(globals.bind(
        zwlr_layer_shell_v1_interface, OldestUsable, std::uint32_t(zwlr_layer_shell_v1_interface.version), &b.version));
    // A null queue means the display's default one. New objects inherit their factory's queue,
    // which is why LayerSurface creates its own through a wrapper.
    if (b.shell) {
        // Its layer surfaces are created on the queue the caller picks.
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.shell), nullptr);
    }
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
