#pragma once

#include <QtCore/QPointF>

#include <functional>

class QWindow;
struct wl_seat;

// The compositor's first seat on Qt's own Wayland connection, bound once on first use from a
// registry of our own, with a pointer and a keyboard of our own on it: the compositor sends each
// of a client's pointers and keyboards the same events, so what the seat reports is seen as the
// compositor sent it, before Qt filters or redirects any of it. Main thread; null and nothing
// off Wayland, on a compositor without a seat, or in a build without Wayland support.
class WaylandSeat final
{
public:
    WaylandSeat() = delete;

    static wl_seat *seat();
    // The serial of the last button or key press on the seat: what a popup opened by that press
    // grabs with. Qt's own latest serial also moves with the pointer entering a surface, which a
    // compositor may refuse for a grab; it stands in only until a press was seen (0 when Qt does
    // not say either).
    static unsigned lastPressSerial();

    // What the seat's pointer reports over this program's windows: it entered `window` (at
    // `position`, in the window's coordinates), moved there, or left it. The window is null for a
    // surface that is no window's any more.
    struct PointerEvent
    {
        enum class Kind { entered, moved, left };
        Kind kind = Kind::moved;
        QWindow *window = nullptr;
        QPointF position;
    };
    using PointerWatch = std::function<void(const PointerEvent &event)>;
    // Calls `watch` with every pointer event from now on, inside the dispatch of the compositor's
    // events; false where there is no seat. The key ends it.
    static bool watchPointer(const void *key, PointerWatch watch);
    static void unwatchPointer(const void *key);
};
