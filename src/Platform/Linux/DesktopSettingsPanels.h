#pragma once

#include "Platform/SettingsPanels.h"

#include <QtCore/QStringList>

#include <functional>

class LinuxApplications;
struct DesktopApplication;

// The desktop's own settings application, found by its desktop entry in the XDG application
// folders: GNOME Settings ("gnome-control-center <panel>") on GNOME, KDE System Settings
// ("systemsettings <module>") on Plasma. It is started directly with the page's name (never
// through xdg-open or a shell). Only the panels that have a counterpart there are offered (online
// accounts for the calendars, notifications; this desktop asks no permission for reading
// notifications off the bus, and runs no player scripts), and only where that page can act: the
// current desktop is the settings application's own and the page's module is installed (the
// desktop entry each page installs).
class DesktopSettingsPanels final : public SettingsPanels
{
public:
    // Starts `program` with `arguments` without waiting for it; whether it started.
    using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;

    // `applications` must outlive this. `searchPath` is PATH's folders; `currentDesktop` is
    // XDG_CURRENT_DESKTOP. Without a launcher, QProcess starts the program.
    DesktopSettingsPanels(const LinuxApplications &applications, QStringList searchPath, QString currentDesktop,
                          Launcher launcher = {});

    std::optional<QString> title(Panel panel) const override;
    bool open(Panel panel) override;

    // The program and its arguments that open the panel; empty when it is not offered.
    QStringList command(Panel panel) const;

private:
    // The installed entry with this identifier; null when there is none.
    const DesktopApplication *installed(const QString &identifier) const;

    const LinuxApplications &m_applications;
    QStringList m_searchPath;
    QStringList m_currentDesktops;
    Launcher m_launcher;
};
