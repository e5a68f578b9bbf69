#pragma once

#include <QtCore/QString>

// Which role the panel windows take among the desktop's windows, and why. The window system is
// chosen once at start, before the application object exists (the application records its
// reason here); the role follows from the platform Qt then runs on:
// - layer-shell: native Wayland on a compositor that offers the layer shell (a layer surface at
//   the top centre of its output, never a toplevel);
// - x11-dock: X11, or XWayland where the compositor offers no layer shell (a dock window);
// - ordinary: anything else (Wayland without the layer shell, the off-screen platform).
class WindowSystem final
{
public:
    enum class PanelRole { layerShell, x11Dock, ordinary };

    WindowSystem() = delete;

    // "layer-shell", "x11-dock", "ordinary".
    static QString name(PanelRole role);

    // What the start chose and why, in a sentence; set once by the application.
    static void setChoiceReason(const QString &reason);
    static QString choiceReason();

    // The role panel windows take on this process's platform (the application object exists).
    static PanelRole panelRole();
    // Qt gives windows flagged Qt::BypassWindowManagerHint no shell role on this platform, so a
    // panel window can be given the layer-shell one.
    static bool windowsMayBypassTheShell();
};
