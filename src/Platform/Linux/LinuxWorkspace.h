#pragma once

#include "Platform/Workspace.h"

class LogindSession;
class X11ActiveWindow;

// The workspace notifications this host can give: sleep and wake and the session's activation
// from logind, the application's own activation and the screens from Qt, the window in front
// from the X11 window manager. Motion is never reduced (no desktop exposes the choice in a
// common way).
class LinuxWorkspace final : public Workspace
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxWorkspace)
public:
    // `logind` and `activeWindow` must outlive the workspace; without `activeWindow` no window
    // is ever in front.
    LinuxWorkspace(LogindSession &logind, const X11ActiveWindow *activeWindow, QObject *parent = nullptr);

    bool shouldReduceMotion() const override { return false; }
    std::optional<FrontmostWindow> frontmostWindow() const override;

    // The user brought the application forward from outside its windows (by clicking one of its
    // notifications), which the desktop does not report as an activation of its own.
    void applicationActivated();

private:
    const X11ActiveWindow *m_activeWindow = nullptr;
};
