/*
 * Works out which players and calendar applications can be chosen on this host, and which choice
 * takes effect for a stored preference. Both lists are put together on each call from what the
 * platform's services report, with nothing kept between calls. The two in-force methods look the
 * stored text up in the same list that is offered, so the offer and the effect can't disagree, and
 * they hand back a default without touching what is stored.
 */
#include "Store/HostChoices.h"

#include "Models/CalendarAppChoice.h"
#include "Models/Preferences.h"
#include "Platform/Applications.h"
#include "Platform/NowPlayingSource.h"

#include <algorithm>

namespace {

QString textOf(MusicApp app) { return MusicAppTexts.toText(app); }

// Matches on the value, not the label, and exactly. With only "Any player" offered, a stored
// Spotify value gives the fallback; once Spotify is offered again, the same stored value takes
// effect.
QString inForce(const QList<HostChoices::Choice> &choices, const QString &stored, const QString &fallback)
{
    const bool offered = std::any_of(choices.cbegin(), choices.cend(),
                                     [&](const HostChoices::Choice &choice) { return choice.value == stored; });
    return offered ? stored : fallback;
}

} // namespace

QString HostChoices::defaultPlayer() { return textOf(MusicApp::system); }

QString HostChoices::defaultCalendarApplication() { return CalendarAppTexts.toText(CalendarApp::calendar); }

// Without an applications service nothing counts as installed; the null test has to come first.
bool HostChoices::isInstalled(const QString &identifier) const
{
    return m_platform.applications && m_platform.applications->applicationPath(identifier).has_value();
}

QList<HostChoices::Choice> HostChoices::players() const
{
    // A host that reads the system's own now-playing service offers its players by name.
    if (!m_platform.nowPlayingSource) {
        return {{QStringLiteral("System Now Playing"), textOf(MusicApp::system)},
                {QStringLiteral("Music"), textOf(MusicApp::music)},
                {QStringLiteral("Spotify"), textOf(MusicApp::spotify)}};
    }
    // A desktop's players each announce themselves; the streaming player is the one named choice
    // a player here can answer to, where it is installed or running.
    QList<Choice> choices{{QStringLiteral("Any player"), textOf(MusicApp::system)}};
    // Either identifier is enough. The name test also finds a running player that neither lookup
    // reports.
    const bool spotify = isInstalled(QStringLiteral("spotify")) || isInstalled(QStringLiteral("com.spotify.Client"))
        || m_platform.nowPlayingSource->playerNames().contains(QStringLiteral("Spotify"), Qt::CaseInsensitive);
    if (spotify)
        choices.append({QStringLiteral("Spotify"), textOf(MusicApp::spotify)});
    return choices;
}

QString HostChoices::playerInForce(const QString &stored) const { return inForce(players(), stored, defaultPlayer()); }

// No list at all and an empty list differ: the first gives the three fixed choices, the second
// only the default entry.
QList<HostChoices::Choice> HostChoices::calendarApplications() const
{
    const QString system = defaultCalendarApplication();
    const std::optional<QList<InstalledApplication>> installed = m_platform.applications
        ? m_platform.applications->calendarApplications()
        : std::nullopt;
    if (!installed) {
        return {{QStringLiteral("Calendar"), system},
                {QStringLiteral("Fantastical"), CalendarAppTexts.toText(CalendarApp::fantastical)},
                {QStringLiteral("Notion Calendar"), CalendarAppTexts.toText(CalendarApp::notionCalendar)}};
    }
    QList<Choice> choices{{QStringLiteral("Default calendar app"), system}};
    // The value must come from forApplication(), because calendarApplicationInForce() builds its
    // side of the comparison the same way.
    for (const InstalledApplication &application : *installed)
        choices.append({application.name, CalendarAppChoice::forApplication(application.identifier)});
    return choices;
}

QString HostChoices::calendarApplicationInForce(const QString &stored) const
{
    // An application stored by its bare ID, as earlier versions did, is the same choice.
    const std::optional<QString> application = CalendarAppChoice::application(stored);
    // A stored text that application() gets no identifier from is compared as it stands.
    return inForce(calendarApplications(), application ? CalendarAppChoice::forApplication(*application) : stored,
                   defaultCalendarApplication());
}
