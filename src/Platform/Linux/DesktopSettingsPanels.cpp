#include "Platform/Linux/DesktopSettingsPanels.h"

#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

#include <optional>

namespace {

// One page of a settings application: its name on the command line, and the desktop entry the
// page itself installs, so a page whose module is missing is not offered.
struct SettingsPage
{
    const char *name;
    const char *entry;
};

// One desktop's settings application: the desktops it acts on (as XDG_CURRENT_DESKTOP names
// them), the identifiers its desktop entry goes by, and its page for each panel (none where it
// has no such page).
struct SettingsApplication
{
    const char *desktops[2];
    const char *entries[2];
    std::optional<SettingsPage> calendars;
    std::optional<SettingsPage> notifications;
};

// GNOME Settings refuses to run outside GNOME and Unity; System Settings runs anywhere, but its
// notifications page sets up Plasma's own notification server and its accounts page Plasma's own
// accounts, which act on no other desktop.
constexpr SettingsApplication Gnome{{"GNOME", "Unity"},
                                    {"org.gnome.Settings", "gnome-control-center"},
                                    SettingsPage{"online-accounts", "gnome-online-accounts-panel"},
                                    SettingsPage{"notifications", "gnome-notifications-panel"}};
constexpr SettingsApplication Kde{{"KDE", nullptr},
                                  {"systemsettings", "org.kde.systemsettings"},
                                  SettingsPage{"kcm_kaccounts", "kcm_kaccounts"},
                                  SettingsPage{"kcm_notifications", "kcm_notifications"}};

std::optional<SettingsPage> pageOf(const SettingsApplication &application, SettingsPanels::Panel panel)
{
    switch (panel) {
    case SettingsPanels::Panel::calendars:
        return application.calendars;
    case SettingsPanels::Panel::notifications:
        return application.notifications;
    case SettingsPanels::Panel::accessibility:
    case SettingsPanels::Panel::automation:
        break;
    }
    return std::nullopt;
}

bool actsOn(const SettingsApplication &application, const QStringList &currentDesktops)
{
    for (const char *desktop : application.desktops) {
        if (desktop && currentDesktops.contains(QLatin1StringView(desktop), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

DesktopSettingsPanels::DesktopSettingsPanels(const LinuxApplications &applications, QStringList searchPath,
                                             QString currentDesktop, Launcher launcher)
    : m_applications(applications),
      m_searchPath(std::move(searchPath)),
      m_currentDesktops(currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)),
      m_launcher(std::move(launcher))
{
    if (!m_launcher) {
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

const DesktopApplication *DesktopSettingsPanels::installed(const QString &identifier) const
{
    for (const DesktopApplication &application : m_applications.installed()) {
        if (application.identifier == identifier)
            return &application;
    }
    return nullptr;
}

QStringList DesktopSettingsPanels::command(Panel panel) const
{
    for (const SettingsApplication *candidate : {&Gnome, &Kde}) {
        const std::optional<SettingsPage> page = pageOf(*candidate, panel);
        if (!page || !actsOn(*candidate, m_currentDesktops) || !installed(QString::fromLatin1(page->entry)))
            continue;
        for (const char *entry : candidate->entries) {
            const DesktopApplication *application = installed(QString::fromLatin1(entry));
            if (!application)
                continue;
            // The entry's own program, found as its launcher would find it; an entry whose
            // program is gone offers nothing.
            const QString &program = application->command.constFirst();
            const QString found = QFileInfo(program).isAbsolute()
                ? (QFileInfo(program).isExecutable() ? program : QString())
                : QStandardPaths::findExecutable(program, m_searchPath);
            if (found.isEmpty())
                break;
            QStringList command = application->command;
            command.first() = found;
            command.append(QString::fromLatin1(page->name));
            return command;
        }
    }
    return {};
}

std::optional<QString> DesktopSettingsPanels::title(Panel panel) const
{
    if (command(panel).isEmpty())
        return std::nullopt;
    return panel == Panel::calendars ? QStringLiteral("Online Accounts\u2026")
                                     : QStringLiteral("Notification Settings\u2026");
}

bool DesktopSettingsPanels::open(Panel panel)
{
    const QStringList found = command(panel);
    return !found.isEmpty() && m_launcher(found.constFirst(), found.mid(1));
}
