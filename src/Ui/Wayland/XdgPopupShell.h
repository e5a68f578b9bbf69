#pragma once

struct xdg_wm_base;

// The compositor's xdg-shell on Qt's own Wayland connection, bound once on first use from a
// registry of our own, for the popups that open from a layer surface: Qt makes xdg popups only
// for windows that have an xdg surface themselves. Main thread; null off Wayland, on a compositor
// without it, or in a build without Wayland support.
class XdgPopupShell final
{
public:
    XdgPopupShell() = delete;

    static xdg_wm_base *shell();
};
