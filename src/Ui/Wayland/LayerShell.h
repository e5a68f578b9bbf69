#pragma once

#include <cstdint>

struct wl_display;
struct zwlr_layer_shell_v1;

// The compositor's layer shell on Qt's own Wayland connection, bound once on first use from a
// registry of our own (Qt keeps its registry to itself). Main thread; null and false everywhere
// off Wayland, on a compositor without it, or in a build without Wayland support.
class LayerShell final
{
public:
    LayerShell() = delete;

    static bool isAvailable() { return shell() != nullptr; }
    static zwlr_layer_shell_v1 *shell();
    // The version bound (at most the one our protocol description knows).
    static std::uint32_t version();
    // Qt's connection.
    static wl_display *display();

    // How long a round trip to the compositor may take before the panel gives up on it.
    static constexpr int RoundTripTimeoutMs = 2000;
};
