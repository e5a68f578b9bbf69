#include "Platform/Linux/DesktopSettingsPanels.h"

#include "Platform/Linux/LinuxApplications.h"

#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>

namespace {

// One desktop's settings application: the identifiers its desktop entry goes by, and its name
// for each panel (none where it has no such panel).
struct SettingsApplication
{
    const char *entries[2];
    const char *calendars;
    const char *notifications;
};

constexpr SettingsApplication Gnome{{"org.gnome.Settings", "gnome-control-center"}, "online-accounts", "notifications"};
constexpr SettingsApplication Kde{{"systemsettings", "org.kde.systemsettings"}, "kcm_kaccounts", "kcm_notifications"};

const char *panelName(const SettingsApplication &application, SettingsPanels::Panel panel)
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
    return nullptr;
}

} // namespace

DesktopSettingsPanels::DesktopSettingsPanels(const LinuxApplications &applications, QStringList searchPath,
                                             QString currentDesktop, Launcher launcher)
    : m_applications(applications),
      m_searchPath(std::move(searchPath)),
      m_kdeFirst(currentDesktop.split(QLatin1Char(':')).contains(QLatin1StringView("KDE"))),
      m_launcher(std::move(launcher))
{
    if (!m_launcher) {
        m_launcher = [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
}

QStringList DesktopSettingsPanels::command(Panel panel) const
{
    const SettingsApplication *order[] = {m_kdeFirst ? &Kde : &Gnome, m_kdeFirst ? &Gnome : &Kde};
    for (const SettingsApplication *candidate : order) {
        const char *name = panelName(*candidate, panel);
        if (!name)
            continue;
        for (const char *entry : candidate->entries) {
            const QString identifier = QString::fromLatin1(entry);
            for (const DesktopApplication &application : m_applications.installed()) {
                if (application.identifier != identifier)
                    continue;
                // The entry's own program, found as its launcher would find it; an entry whose
                // program is gone offers nothing.
                const QString &program = application.command.constFirst();
                const QString found = QFileInfo(program).isAbsolute()
                    ? (QFileInfo(program).isExecutable() ? program : QString())
                    : QStandardPaths::findExecutable(program, m_searchPath);
                if (found.isEmpty())
                    break;
                QStringList command = application.command;
                command.first() = found;
                command.append(QString::fromLatin1(name));
                return command;
            }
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
