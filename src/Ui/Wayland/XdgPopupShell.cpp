#include "Ui/Wayland/XdgPopupShell.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/LayerShell.h"
#include "Ui/Wayland/WaylandGlobals.h"
#include "Ui/Wayland/WaylandWait.h"
#include "xdg-shell-client-protocol.h"

#include <QtGui/QGuiApplication>

#include <cstdint>
#include <qpa/qplatformnativeinterface.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

// The newest versions the popups use: xdg_wm_base 3 moves an open popup (reposition); wl_seat
// needs nothing past its first version.
constexpr std::uint32_t HighestShell = 3;

struct Binding
{
    bool asked = false;
    xdg_wm_base *shell = nullptr;
    wl_seat *seat = nullptr;
    // Our own pointer and keyboard of the seat: the compositor sends every one of them the same
    // events, so the serial of each press is seen as Qt sees it.
    wl_pointer *pointer = nullptr;
    wl_keyboard *keyboard = nullptr;
    std::uint32_t pressSerial = 0;
    bool pressSeen = false;
};

Binding &binding()
{
    static Binding b;
    return b;
}

void ping(void *, xdg_wm_base *shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }

const xdg_wm_base_listener ShellListener = {ping};

void pressed(Binding *b, std::uint32_t serial)
{
    b->pressSerial = serial;
    b->pressSeen = true;
}

void pointerEnter(void *, wl_pointer *, uint32_t, wl_surface *, wl_fixed_t, wl_fixed_t) { }
void pointerLeave(void *, wl_pointer *, uint32_t, wl_surface *) { }
void pointerMotion(void *, wl_pointer *, uint32_t, wl_fixed_t, wl_fixed_t) { }
void pointerButton(void *data, wl_pointer *, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        pressed(static_cast<Binding *>(data), serial);
}
void pointerAxis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) { }

// The seat is bound at its first version: later events are never sent.
const wl_pointer_listener PointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                             nullptr,      nullptr,      nullptr,       nullptr,       nullptr};

void keyboardKeymap(void *, wl_keyboard *, uint32_t, int32_t fd, uint32_t)
{
    // Not read: Qt has its own.
    ::close(fd);
}
void keyboardEnter(void *, wl_keyboard *, uint32_t, wl_surface *, wl_array *) { }
void keyboardLeave(void *, wl_keyboard *, uint32_t, wl_surface *) { }
void keyboardKey(void *data, wl_keyboard *, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED)
        pressed(static_cast<Binding *>(data), serial);
}
void keyboardModifiers(void *, wl_keyboard *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { }

const wl_keyboard_listener KeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                               keyboardKey,    keyboardModifiers, nullptr};

void capabilities(void *data, wl_seat *seat, uint32_t caps)
{
    auto *b = static_cast<Binding *>(data);
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !b->pointer) {
        b->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(b->pointer, &PointerListener, b);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && b->pointer) {
        wl_pointer_destroy(b->pointer);
        b->pointer = nullptr;
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !b->keyboard) {
        b->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(b->keyboard, &KeyboardListener, b);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && b->keyboard) {
        wl_keyboard_destroy(b->keyboard);
        b->keyboard = nullptr;
    }
}

const wl_seat_listener SeatListener = {capabilities, nullptr};

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    b.asked = true;
    wl_display *display = LayerShell::display();
    if (!display)
        return;
    WaylandGlobals globals(display, LayerShell::RoundTripTimeoutMs);
    wl_event_queue *queue = globals.queue();
    if (!queue)
        return;
    b.shell = static_cast<xdg_wm_base *>(globals.bind(xdg_wm_base_interface, 1, HighestShell));
    b.seat = static_cast<wl_seat *>(globals.bind(wl_seat_interface, 1, 1));
    if (b.seat)
        wl_seat_add_listener(b.seat, &SeatListener, &b);
    // The seat tells what it has in answer to the bind, after the first round trip ended.
    if (b.seat)
        WaylandWait::roundtrip(display, queue, LayerShell::RoundTripTimeoutMs);
    // From now on the compositor's pings and the seat's news come with Qt's events.
    if (b.shell) {
        wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(b.shell), nullptr);
        xdg_wm_base_add_listener(b.shell, &ShellListener, nullptr);
    }
    // The seat's pointer and keyboard were made as it told what it has, on our queue too.
    for (void *proxy : {static_cast<void *>(b.seat), static_cast<void *>(b.pointer), static_cast<void *>(b.keyboard)}) {
        if (proxy)
            wl_proxy_set_queue(static_cast<wl_proxy *>(proxy), nullptr);
    }
    wl_display_dispatch_queue_pending(display, queue);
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

unsigned XdgPopupShell::lastPressSerial()
{
    bindOnce();
    if (binding().pressSeen)
        return binding().pressSerial;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    return native ? unsigned(reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial"))) : 0;
}
#else
xdg_wm_base *XdgPopupShell::shell() { return nullptr; }
wl_seat *XdgPopupShell::seat() { return nullptr; }
unsigned XdgPopupShell::lastPressSerial() { return 0; }
#endif
