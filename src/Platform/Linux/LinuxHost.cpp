#include "Platform/Linux/LinuxHost.h"

#include "Platform/Linux/AutostartLoginItem.h"
#include "Platform/Linux/EdsCalendarAuthorization.h"
#include "Platform/Linux/EdsCalendarStore.h"
#include "Platform/Linux/LinuxApplications.h"
#include "Platform/Linux/LinuxCalendarHandoff.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/LinuxSessionMonitor.h"
#include "Platform/Linux/LinuxUrlOpener.h"
#include "Platform/Linux/LinuxWorkspace.h"
#include "Platform/Linux/LinuxXdgPaths.h"
#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/MprisNowPlaying.h"
#include "Platform/Linux/MprisPlayer.h"
#include "Platform/Linux/MprisPlayers.h"
#include "Platform/Linux/ScreenSaverWatch.h"
#include "Platform/Linux/X11HardwareKeys.h"
#include "Platform/Simulated/SimulatedHost.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtCore/QUuid>
#include <QtGui/QGuiApplication>

namespace {

// The interfaces still served by in-memory stand-ins on this host, by their record names.
const char *const StandInServices[] = {
    "haptics", "displays", "pasteboard",
    "location", "fileAccess", "sharing", "notifications", "audio", "power", "brightness", "bluetooth", "focus",
    "registry", "automation", "accessibility", "audioCapture", "maps", "windowCapture",
};

} // namespace

LinuxHost::LinuxHost(const Clock &clock, Scheduler &scheduler, const QProcessEnvironment &environment,
                     QObject *parent)
    : QObject(parent)
{
    // Named per host, so two hosts in one process (tests) never share a connection.
    const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_sessionBusName = QStringLiteral("tessaryn-session-") + suffix;
    m_systemBusName = QStringLiteral("tessaryn-system-") + suffix;
    const QDBusConnection sessionBus = LinuxBus::connect(LinuxBus::sessionAddress(environment), m_sessionBusName);
    const QDBusConnection systemBus = LinuxBus::connect(LinuxBus::systemAddress(environment), m_systemBusName);

    SimulatedHost::Options options;
    // What is copied reaches the desktop's clipboard.
    options.useDesktopPasteboard = true;
    options.followApplicationState = true;
    options.clock = &clock;
    m_standIns = std::make_unique<SimulatedHost>(scheduler, std::move(options));

    m_players = new MprisPlayers(sessionBus, clock, this);
    m_nowPlaying = new MprisNowPlaying(*m_players, clock, scheduler, this);
    m_logind = new LogindSession(systemBus, environment.value(QStringLiteral("XDG_SESSION_ID")), this);
    m_screenSaver = new ScreenSaverWatch(sessionBus, this);
    m_session = new LinuxSessionMonitor(*m_logind, *m_screenSaver, this);
    m_workspace = new LinuxWorkspace(*m_logind, this);

    QString configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
    if (!QDir::isAbsolutePath(configHome)) {
        const QString home = environment.value(QStringLiteral("HOME"));
        configHome = QDir::isAbsolutePath(home) ? home + QStringLiteral("/.config") : QString();
    }
    QString desktopID = QGuiApplication::desktopFileName();
    if (desktopID.isEmpty())
        desktopID = QStringLiteral("tessaryn");
    const QString xdgOpen = QStandardPaths::findExecutable(
        QStringLiteral("xdg-open"), environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts));
    m_urlOpener = std::make_unique<LinuxUrlOpener>(xdgOpen, LinuxXdgPaths::mimeAppsLists(environment));
    m_applications = new LinuxApplications(LinuxXdgPaths::applicationFolders(environment), QStringLiteral("/proc"), this);
    m_loginItem = new AutostartLoginItem(configHome, desktopID, QCoreApplication::applicationFilePath(), this);
    m_keys = std::make_unique<X11HardwareKeys>(environment.value(QStringLiteral("DISPLAY")));
    m_calendarAuthorization = new EdsCalendarAuthorization(this);
    m_calendarStore = new EdsCalendarStore(sessionBus, *m_calendarAuthorization, this);
    m_links = std::make_unique<LinuxCalendarHandoff>(*m_urlOpener, *m_applications);
}

LinuxHost::~LinuxHost()
{
    // The bus users go before their connections.
    delete m_calendarStore;
    delete m_calendarAuthorization;
    m_links.reset();
    delete m_loginItem;
    delete m_applications;
    m_urlOpener.reset();
    delete m_workspace;
    delete m_session;
    delete m_screenSaver;
    delete m_logind;
    delete m_nowPlaying;
    delete m_players;
    m_standIns.reset();
    LinuxBus::disconnect(m_sessionBusName);
    LinuxBus::disconnect(m_systemBusName);
}

Platform LinuxHost::platform() const
{
    Platform platform = m_standIns->platform();
    platform.nowPlaying = m_nowPlaying;
    platform.session = m_session;
    platform.workspace = m_workspace;
    platform.launchAtLogin = m_loginItem;
    platform.urlOpener = m_links.get();
    platform.applications = m_applications;
    platform.mediaPrograms = &m_mediaPrograms;
    platform.keys = m_keys.get();
    platform.calendarAuthorization = m_calendarAuthorization;
    platform.calendarStore = m_calendarStore;
    platform.hostStatus = this;
    return platform;
}

QList<HostService> LinuxHost::services() const
{
    QList<HostService> services;
    const MprisPlayer *player = m_players->current();
    services.append({QStringLiteral("nowPlaying"), QStringLiteral("mpris"), m_players->isLive(),
                     player ? player->busName() : QString()});
    const QString session = m_session->backend();
    services.append({QStringLiteral("session"), session, session != QLatin1StringView("none"),
                     session == QLatin1StringView("logind")        ? m_logind->sessionPath()
                         : session == QLatin1StringView("screensaver") ? m_screenSaver->service()
                                                                       : QString()});
    services.append({QStringLiteral("workspace"), QStringLiteral("logind"), m_logind->isLive(), QString()});
    services.append({QStringLiteral("launchAtLogin"), QStringLiteral("autostart"), true, m_loginItem->entryPath()});
    services.append({QStringLiteral("urlOpener"), QStringLiteral("xdg-open"), m_urlOpener->isAvailable(), QString()});
    services.append({QStringLiteral("applications"), QStringLiteral("desktopEntries"), true, QString()});
    services.append({QStringLiteral("keys"), m_keys->isConnected() ? QStringLiteral("x11") : QStringLiteral("none"),
                     m_keys->isGrabbing(), m_keys->display()});
    const bool calendar = m_calendarStore->isLive();
    services.append({QStringLiteral("calendarStore"), QStringLiteral("evolution-data-server"), calendar, QString()});
    services.append({QStringLiteral("calendarAuthorization"), QStringLiteral("evolution-data-server"), calendar,
                     QString()});
    for (const char *name : StandInServices)
        services.append({QString::fromLatin1(name), QStringLiteral("simulated"), true, QString()});
    return services;
}
