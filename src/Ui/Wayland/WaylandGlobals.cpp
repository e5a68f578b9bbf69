/*
 * Collects what the compositor offers on an event queue separate from Qt's, then binds from that
 * stored list. The constructor creates the queue, gets a registry through a display wrapper and
 * waits one bounded round trip, during which the listener passes each announcement to offered().
 * bind() only searches the list, so it sends its request without another wait. In a build without
 * Wayland support the members do nothing and bind() returns null.
 */
#include "Ui/Wayland/WaylandGlobals.h"

#if defined(TESSARYN_HAVE_WAYLAND)
#include "Ui/Wayland/WaylandWait.h"

#include <algorithm>
#include <wayland-client.h>

namespace {

void global(void *data, wl_registry *, uint32_t name, const char *interface, uint32_t version)
{
    static_cast<WaylandGlobals *>(data)->offered(name, interface, version);
}

void globalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {global, globalRemoved};

} // namespace

WaylandGlobals::WaylandGlobals(wl_display *display, int timeoutMs)
{
    if (!display)
        return;
    wl_event_queue *queue = wl_display_create_queue(display);
    auto *wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
    // Either call can fail alone, so whichever succeeded is given back; m_registry stays null,
    // which is what bind() tests.
    if (!queue || !wrapper) {
        if (wrapper)
            wl_proxy_wrapper_destroy(wrapper);
        if (queue)
            wl_event_queue_destroy(queue);
        return;
    }
    m_queue = queue;
    // The registry inherits its queue from the wrapper as it is created, so none of its events can
    // land on the default queue, and the display itself keeps its own queue.
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper), queue);
    m_registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    wl_registry_add_listener(m_registry, &RegistryListener, this);
    WaylandWait::roundtrip(display, queue, timeoutMs);
}

WaylandGlobals::~WaylandGlobals()
{
    // The registry is attached to the queue, so it has to go first.
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_queue)
        wl_event_queue_destroy(m_queue);
}

void WaylandGlobals::offered(std::uint32_t name, const char *interface, std::uint32_t version)
{
    if (interface)
        m_offers.push_back({QByteArray(interface), name, version});
}

void *WaylandGlobals::bind(const wl_interface &interface, std::uint32_t oldest, std::uint32_t highest,
                           std::uint32_t *boundVersion)
{
    if (!m_registry)
        return nullptr;
    // An offer that is too old is passed over, and a later one of the same name can still match.
    const auto offer = std::find_if(m_offers.cbegin(), m_offers.cend(), [&](const Offer &o) {
        return o.interface == interface.name && o.version >= oldest;
    });
    if (offer == m_offers.cend())
        return nullptr;
    // Offered at 4 with `highest` 3 binds version 3; offered at 2 binds version 2.
    const std::uint32_t version = std::min(offer->version, highest);
    if (boundVersion)
        *boundVersion = version;
    return wl_registry_bind(m_registry, offer->name, &interface, version);
}
#else
WaylandGlobals::WaylandGlobals(wl_display *, int) { }
WaylandGlobals::~WaylandGlobals() = default;
void WaylandGlobals::offered(std::uint32_t, const char *, std::uint32_t) { }
void *WaylandGlobals::bind(const wl_interface &, std::uint32_t, std::uint32_t, std::uint32_t *) { return nullptr; }
#endif
