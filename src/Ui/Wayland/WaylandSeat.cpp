/*
 * Keeps a pointer and a keyboard of its own on the compositor's seat and turns their events into a
 * last press serial and into calls to registered watchers. The state sits in one static Binding,
 * which the listeners receive as their data; seat(), lastPressSerial() and watchPointer() first go
 * through bindOnce(), which fills it. Setup waits on a private queue, then moves the seat and its
 * devices to the default queue, so later events arrive as Qt dispatches its own. From there
 * capabilities() adds and drops devices, and the pointer callbacks find the window and pass the
 * event to tell(). Without Wayland support the functions return null, 0 or false.
 */
#include "Ui/Wayland/WaylandSeat.h"

#include <algorithm>
#include <utility>
#include <vector>

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/LayerShell.h"
#include "Ui/Wayland/WaylandGlobals.h"
#include "Ui/Wayland/WaylandWait.h"

#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

#include <qpa/qplatformnativeinterface.h>
#include <unistd.h>
#include <wayland-client.h>

namespace {

struct Watcher
{
    const void *key = nullptr;
    WaylandSeat::PointerWatch watch;
};

struct Binding
{
    bool asked = false;
    wl_seat *seat = nullptr;
    wl_pointer *pointer = nullptr;
    wl_keyboard *keyboard = nullptr;
    std::uint32_t pressSerial = 0;
    // Tells "no press yet" apart from a press whose serial happens to be 0.
    bool pressSeen = false;
    // The surface the pointer is on, and its window: a move names neither.
    wl_surface *pointerSurface = nullptr;
    QPointer<QWindow> pointerWindow;
    std::vector<Watcher> watchers;
};

// The static gives the Binding a fixed address, which the listeners keep as their data pointer
// long after bindOnce() has returned.
Binding &binding()
{
    static Binding b;
    return b;
}

// Pointer and keyboard share this one slot, so the later press of either wins.
void pressed(Binding *b, std::uint32_t serial)
{
    b->pressSerial = serial;
    b->pressSeen = true;
}

// The window whose surface this is now; null for a surface of no window (one Qt took down).
QWindow *windowOf(wl_surface *surface)
{
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    if (!native || !surface)
        return nullptr;
    const QWindowList windows = QGuiApplication::allWindows();
    for (QWindow *window : windows) {
        // The surface is only compared by address here, never dereferenced. A window without a
        // platform window has no surface to compare.
        if (window->handle() && native->nativeResourceForWindow("surface", window) == surface)
            return window;
    }
    return nullptr;
}

// Wayland's fixed-point coordinates count in 1/256 units, so a raw 640 becomes 2.5.
void tell(Binding *b, WaylandSeat::PointerEvent::Kind kind, QWindow *window, wl_fixed_t x, wl_fixed_t y)
{
    const WaylandSeat::PointerEvent event{kind, window, QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y))};
    // Copied: a watcher may end itself or another one.
    const std::vector<Watcher> watchers = b->watchers;
    for (const Watcher &watcher : watchers) {
        // Each watcher is looked up again by key just before its call. If A's callback unwatches
        // B, the copy still holds B but the lookup fails and B is not called. One added during the
        // round is not in the copy and hears from the next event on.
        const auto live = std::find_if(b->watchers.cbegin(), b->watchers.cend(),
                                       [&watcher](const Watcher &w) { return w.key == watcher.key; });
        if (live != b->watchers.cend() && watcher.watch)
            watcher.watch(event);
    }
}

void pointerEnter(void *data, wl_pointer *, uint32_t, wl_surface *surface, wl_fixed_t x, wl_fixed_t y)
{
    auto *b = static_cast<Binding *>(data);
    // Kept apart from the window, which can be null while the pointer is still on a surface;
    // pointerMotion() uses it to search again.
    b->pointerSurface = surface;
    b->pointerWindow = windowOf(surface);
    tell(b, WaylandSeat::PointerEvent::Kind::entered, b->pointerWindow, x, y);
}
void pointerLeave(void *data, wl_pointer *, uint32_t, wl_surface *)
{
    // The one entered last: the compositor tells of one surface at a time.
    auto *b = static_cast<Binding *>(data);
    b->pointerSurface = nullptr;
    // A leave event carries no position, so the 0, 0 passed on means nothing.
    tell(b, WaylandSeat::PointerEvent::Kind::left, std::exchange(b->pointerWindow, nullptr), 0, 0);
}
void pointerMotion(void *data, wl_pointer *, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    auto *b = static_cast<Binding *>(data);
    if (!b->pointerSurface)
        return;
    // The QPointer is null when no window matched on entering or when that window was destroyed
    // since, so the surface is looked up afresh on each move until a window turns up.
    if (!b->pointerWindow)
        b->pointerWindow = windowOf(b->pointerSurface);
    tell(b, WaylandSeat::PointerEvent::Kind::moved, b->pointerWindow, x, y);
}
void pointerButton(void *data, wl_pointer *, uint32_t serial, uint32_t, uint32_t, uint32_t state)
{
    // Releases carry serials too, but taking them would overwrite the serial of the press.
    if (state == WL_POINTER_BUTTON_STATE_PRESSED)
        pressed(static_cast<Binding *>(data), serial);
}
// Empty but not null: libwayland aborts when an event arrives for a null handler, and version 1 of
// the seat does send this one.
void pointerAxis(void *, wl_pointer *, uint32_t, uint32_t, wl_fixed_t) { }

// The seat is bound at its first version: later events are never sent.
const wl_pointer_listener PointerListener = {pointerEnter, pointerLeave, pointerMotion, pointerButton, pointerAxis,
                                             nullptr,      nullptr,      nullptr,       nullptr,       nullptr};

// The descriptor sent with a keymap belongs to the receiver, so leaving it open would leak one for
// each keymap.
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

// The null entry is for repeat_info, which exists from version 4 of the seat on.
const wl_keyboard_listener KeyboardListener = {keyboardKeymap, keyboardEnter,     keyboardLeave,
                                               keyboardKey,    keyboardModifiers, nullptr};

// `caps` is the whole current set, not a change, so it is compared with the devices already held.
// With pointer as 1 and keyboard as 2, a value of 3 makes both; a following 2 destroys the pointer
// and leaves the keyboard alone. A new device inherits the seat's queue, so one made after
// bindOnce() has finished is on the default queue at once.
void capabilities(void *data, wl_seat *seat, uint32_t caps)
{
    auto *b = static_cast<Binding *>(data);
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !b->pointer) {
        b->pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(b->pointer, &PointerListener, b);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && b->pointer) {
        wl_pointer_destroy(b->pointer);
        b->pointer = nullptr;
        // A pointer that goes away is on no surface any more.
        if (std::exchange(b->pointerSurface, nullptr))
            tell(b, WaylandSeat::PointerEvent::Kind::left, std::exchange(b->pointerWindow, nullptr), 0, 0);
    }
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !b->keyboard) {
        b->keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(b->keyboard, &KeyboardListener, b);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && b->keyboard) {
        wl_keyboard_destroy(b->keyboard);
        b->keyboard = nullptr;
    }
}

// The null entry is the seat's name event, which came with version 2.
const wl_seat_listener SeatListener = {capabilities, nullptr};

void bindOnce()
{
    Binding &b = binding();
    if (b.asked)
        return;
    // Set before the outcome is known, so a failed attempt is not repeated, and its waits are not
    // paid again, on later calls.
    b.asked = true;
    wl_display *display = LayerShell::display();
    if (!display)
        return;
    // Destroyed on return together with its queue, so the seat and its devices must have left that
    // queue by then.
    WaylandGlobals globals(display, LayerShell::RoundTripTimeoutMs);
    wl_event_queue *queue = globals.queue();
    if (!queue)
        return;
    // With both bounds at 1, a seat offered at version 7 is still bound at 1, which the null
    // entries in the listeners depend on.
    b.seat = static_cast<wl_seat *>(globals.bind(wl_seat_interface, 1, 1));
    if (!b.seat)
        return;
    wl_seat_add_listener(b.seat, &SeatListener, &b);
    // The seat tells what it has in answer to the bind, after the first round trip ended.
    WaylandWait::roundtrip(display, queue, LayerShell::RoundTripTimeoutMs);
    // From now on the seat's news comes with Qt's events; its pointer and keyboard were made as
    // it told what it has, on our queue too.
    for (void *proxy : {static_cast<void *>(b.seat), static_cast<void *>(b.pointer), static_cast<void *>(b.keyboard)}) {
        // A null queue stands for the display's default queue.
        if (proxy)
            wl_proxy_set_queue(static_cast<wl_proxy *>(proxy), nullptr);
    }
    // Moving a proxy affects only events still to be read; those already queued stay behind and
    // would be lost with the queue, so they are delivered now.
    wl_display_dispatch_queue_pending(display, queue);
}

} // namespace

wl_seat *WaylandSeat::seat()
{
    bindOnce();
    return binding().seat;
}

unsigned WaylandSeat::lastPressSerial()
{
    bindOnce();
    if (binding().pressSeen)
        return binding().pressSerial;
    QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
    // The serial comes packed in the pointer value itself, so it is converted and not
    // dereferenced.
    return native ? unsigned(reinterpret_cast<quintptr>(native->nativeResourceForIntegration("serial"))) : 0;
}

bool WaylandSeat::watchPointer(const void *key, PointerWatch watch)
{
    bindOnce();
    Binding &b = binding();
    if (!b.seat)
        return false;
    // Registering a key again replaces its watch instead of adding a second one, and puts it last
    // in the calling order.
    unwatchPointer(key);
    b.watchers.push_back({key, std::move(watch)});
    return true;
}

// Does not bind the seat, and a key that was never registered changes nothing. It may be called
// from inside a watch, since tell() walks a copy of the list.
void WaylandSeat::unwatchPointer(const void *key)
{
    std::vector<Watcher> &watchers = binding().watchers;
    watchers.erase(std::remove_if(watchers.begin(), watchers.end(), [key](const Watcher &w) { return w.key == key; }),
                   watchers.end());
}
#else
wl_seat *WaylandSeat::seat() { return nullptr; }
unsigned WaylandSeat::lastPressSerial() { return 0; }
bool WaylandSeat::watchPointer(const void *, PointerWatch) { return false; }
void WaylandSeat::unwatchPointer(const void *) { }
#endif
