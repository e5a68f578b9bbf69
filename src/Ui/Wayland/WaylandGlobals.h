#pragma once

#include <QtCore/QByteArray>

#include <cstdint>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_interface;
struct wl_registry;

// The compositor's globals as a registry of our own lists them (Qt keeps its registry to
// itself), and the binding of the ones a caller needs at a version it can use. The registry and
// its answer live on a queue of our own, so Qt's events are not dispatched while we wait; what is
// bound stays on that queue until the caller moves it. Main thread; one per binding, short-lived.
class WaylandGlobals final
{
public:
    // Lists the globals with one round trip bounded by `timeoutMs`; nothing is listed when the
    // display is null or the queue cannot be made.
    WaylandGlobals(wl_display *display, int timeoutMs);
    ~WaylandGlobals();
    WaylandGlobals(const WaylandGlobals &) = delete;
    WaylandGlobals &operator=(const WaylandGlobals &) = delete;

    // The private queue, null when it could not be made.
    wl_event_queue *queue() const { return m_queue; }

    // Binds the first global offered under `interface`'s name at `oldest` or newer, at the
    // offered version but at most `highest`; null when none is offered. `boundVersion`, when
    // given, receives the version bound.
    void *bind(const wl_interface &interface, std::uint32_t oldest, std::uint32_t highest,
               std::uint32_t *boundVersion = nullptr);

    // Called by the registry's listener for each global offered.
    void offered(std::uint32_t name, const char *interface, std::uint32_t version);

private:
    struct Offer
    {
        QByteArray interface;
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    wl_event_queue *m_queue = nullptr;
    wl_registry *m_registry = nullptr;
    std::vector<Offer> m_offers;
};
