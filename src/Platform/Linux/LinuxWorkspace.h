#pragma once

#include "Platform/Workspace.h"

class LogindSession;

// The workspace notifications this host can give: sleep and wake and the session's activation
// from logind, the application's own activation and the screens from Qt. Motion is never reduced
// (no desktop exposes the choice in a common way).
class LinuxWorkspace final : public Workspace
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinuxWorkspace)
public:
    // `logind` must outlive the workspace.
    explicit LinuxWorkspace(LogindSession &logind, QObject *parent = nullptr);

    bool shouldReduceMotion() const override { return false; }

    // The user brought the application forward from outside its windows (by clicking one of its
    // notifications), which the desktop does not report as an activation of its own.
    void applicationActivated();
};
