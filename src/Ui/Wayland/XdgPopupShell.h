#pragma once

struct wl_seat;
struct xdg_wm_base;

// The compositor's xdg-shell and first seat on Qt's own Wayland connection, bound once on first
// use from a registry of our own, for the popups that open from a layer surface: Qt makes xdg
// popups only for windows that have an xdg surface themselves. Main thread; null off Wayland, on
// a compositor without them, or in a build without Wayland support.
class XdgPopupShell final
{
public:
    XdgPopupShell() = delete;

    static xdg_wm_base *shell();
    // The seat whose input serial grabs the pointer and keyboard for a menu.
    static wl_seat *seat();
    // The serial of the last button or key press on the seat: what a popup opened by that press
    // grabs with. Qt's own latest serial also moves with the pointer entering a surface, which a
    // compositor may refuse for a grab; it stands in only until a press was seen (0 when Qt does
    // not say either).
    static unsigned lastPressSerial();
};
