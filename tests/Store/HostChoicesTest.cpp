#include "Store/HostChoices.h"

#include "TestSupport/ListedApplications.h"
#include "TestSupport/PlainNowPlayingSource.h"

#include <gtest/gtest.h>

namespace {

QStringList labels(const QList<HostChoices::Choice> &choices)
{
    QStringList shown;
    for (const HostChoices::Choice &choice : choices)
        shown.append(choice.label + u'=' + choice.value);
    return shown;
}

} // namespace

TEST(HostChoicesTest, ADesktopOffersOnlyPlayersThatCanAnswerAndFollowsAnyPlayerForTheRest)
{
    PlainNowPlayingSource source;
    ListedApplications applications;
    Platform desktop;
    desktop.nowPlayingSource = &source;
    desktop.applications = &applications;
    const HostChoices choices(desktop);

    // An mpv plays: the other system's music player is not offered, nor a streaming player that
    // is neither installed nor running.
    source.players = {QStringLiteral("mpv Media Player")};
    EXPECT_EQ(labels(choices.players()), QStringList{"Any player=system"});
    const struct
    {
        const char *stored;
        const char *inForce;
    } stored[] = {{"system", "system"}, {"music", "system"}, {"spotify", "system"}};
    for (const auto &c : stored)
        EXPECT_EQ(choices.playerInForce(QString::fromLatin1(c.stored)), QString::fromLatin1(c.inForce)) << c.stored;

    // The streaming player installed, or running under its name: it can answer, so it is offered.
    applications.paths.insert(QStringLiteral("spotify"), QStringLiteral("/usr/share/applications/spotify.desktop"));
    EXPECT_EQ(labels(choices.players()), (QStringList{"Any player=system", "Spotify=spotify"}));
    EXPECT_EQ(choices.playerInForce(QStringLiteral("spotify")), QStringLiteral("spotify"));
    applications.paths.clear();
    source.players = {QStringLiteral("Spotify")};
    EXPECT_EQ(choices.playerInForce(QStringLiteral("spotify")), QStringLiteral("spotify"));
    EXPECT_EQ(choices.playerInForce(QStringLiteral("music")), QStringLiteral("system"));
}

TEST(HostChoicesTest, CalendarApplicationsAreTheInstalledOnesBesideTheDesktopsDefault)
{
    ListedApplications applications;
    // "calendar.desktop" has the ID that the default choice is stored as.
    applications.calendars = QList<InstalledApplication>{
        {QStringLiteral("org.gnome.Calendar"), QStringLiteral("Calendar")},
        {QStringLiteral("korganizer"), QStringLiteral("KOrganizer")},
        {QStringLiteral("calendar"), QStringLiteral("Calendar (Plasma)")}};
    Platform desktop;
    desktop.applications = &applications;
    const HostChoices choices(desktop);
    EXPECT_EQ(labels(choices.calendarApplications()),
              (QStringList{"Default calendar app=calendar", "Calendar=org.gnome.Calendar.desktop",
                           "KOrganizer=korganizer.desktop", "Calendar (Plasma)=calendar.desktop"}));
    const struct
    {
        const char *stored;
        const char *inForce;
    } cases[] = {
        // The default stays the default whatever is installed.
        {"calendar", "calendar"},
        {"calendar.desktop", "calendar.desktop"},
        {"korganizer.desktop", "korganizer.desktop"},
        // An application's bare ID, as earlier versions stored it, is the same choice.
        {"korganizer", "korganizer.desktop"},
        // Another system's applications, or one since removed, leave the default in force.
        {"fantastical", "calendar"},
        {"notionCalendar", "calendar"},
        {"org.example.Removed", "calendar"},
        {"org.example.Removed.desktop", "calendar"},
        {".desktop", "calendar"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(choices.calendarApplicationInForce(QString::fromLatin1(c.stored)), QString::fromLatin1(c.inForce))
            << c.stored;
}

TEST(HostChoicesTest, AHostWithoutItsOwnPlayersOrCalendarListKeepsTheNamedChoices)
{
    const Platform other;
    const HostChoices choices(other);
    EXPECT_EQ(labels(choices.players()), (QStringList{"System Now Playing=system", "Music=music", "Spotify=spotify"}));
    EXPECT_EQ(choices.playerInForce(QStringLiteral("music")), QStringLiteral("music"));
    EXPECT_EQ(labels(choices.calendarApplications()),
              (QStringList{"Calendar=calendar", "Fantastical=fantastical", "Notion Calendar=notionCalendar"}));
    EXPECT_EQ(choices.calendarApplicationInForce(QStringLiteral("fantastical")), QStringLiteral("fantastical"));
}
