/*
 * Binds the compositor's xdg_wm_base on the first call to shell() and keeps the result in a
 * function-local static for later calls. Once bound, the object moves to the default event queue
 * and gets a listener that answers a ping with a pong carrying the same serial.
 */
#include "Ui/Wayland/XdgPopupShell.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/LayerShell.h"
#include "Ui/Wayland/WaylandGlobals.h"
#include "xdg-shell-client-protocol.h"

#include <cstdint>
#include <wayland-client.h>

namespace {

// The newest version the popups use: xdg_wm_base 3 moves an open popup (reposition).
constexpr std::uint32_t HighestShell = 3;

struct Binding
{
    bool asked = false;
    xdg_wm_base *shell = nullptr;
};

Binding &binding()
{
    static Binding b;
    return b;
}

void ping(void *, xdg_wm_base *shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }

const xdg_wm_base_listener ShellListener = {ping};

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    // Set before the attempt, so a missing display or a failed bind is remembered as well: later
    // calls return null without trying again.
    b.asked = true;
    wl_display *display = LayerShell::display();
    if (!display)
        return;
    WaylandGlobals globals(display, LayerShell::RoundTripTimeoutMs);
    b.shell = static_cast<xdg_wm_base *>(globals.bind(xdg_wm_base_interface, 1, HighestShell));
    // From now on the compositor's pings come with Qt's events.
    if (b.shell) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.shell), nullptr);
        xdg_wm_base_add_listener(b.shell, &ShellListener, nullptr);
    }
}

} // namespace

xdg_wm_base *XdgPopupShell::shell()
{
    bindOnce();
    return binding().shell;
}
#else
xdg_wm_base *XdgPopupShell::shell() { return nullptr; }
#endif
