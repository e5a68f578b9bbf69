/*
 * Checks how calendar events are handed to other applications, either by joining a meeting or by
 * opening the calendar. The shared helper fills the fake store, makes a controller, reads the
 * calendar once and waits for the result. Each test then takes an event's id by title, calls the
 * handoff with it and looks at two outcomes: the links or launches the fakes recorded, and the
 * controller's last error. Both outlast a single call, so tests clear the error or note the link
 * count before a step whose own effect they need to see.
 */
#include "Services/Activities/CalendarHandoff.h"

#include "ActivityCalendarFixture.h"
#include "Services/Activities/CalendarActivity.h"
#include "TestSupport/ListedApplications.h"

namespace {

// Identifiers the fake opener reports as the owner of a link scheme. The handoff has to compare
// them, since a scheme alone does not prove which application would answer.
const QString Fantastical = QStringLiteral("com.flexibits.fantastical2.mac");
const QString NotionCalendar = QStringLiteral("com.cron.electron");
const QString SystemCalendar = QStringLiteral("com.apple.iCal");

class CalendarHandoffTest : public ActivityCalendarTest
{
protected:
    // Reads a review at 23:30 UTC on the 14th, with a meeting link in its notes, and a lunch
    // without one.
    ActivityController &withEvents()
    {
        // The late hour matters: in a zone one hour ahead of UTC this start falls on the next day,
        // so a link built from the UTC date would show.
        Event review = event(QStringLiteral("review"), QStringLiteral("work"), at(14, 23, 30), at(14, 23, 59));
        review.first.notes = QStringLiteral("Join at https://acme.zoom.us/j/42");
        store.setEvents({review, event(QStringLiteral("lunch"), QStringLiteral("home"), at(14, 12), at(14, 13))});
        ActivityController &activities = make();
        // The controller is never started here; this single explicit read supplies the events, and
        // they can be used only after settle has seen it return.
        activities.calendarActivity().refreshCalendar();
        EXPECT_TRUE(settle());
        return activities;
    }

    // Gives an empty string when no upcoming event has the title, so a mistyped title surfaces
    // only later, as a refused handoff.
    static QString id(const ActivityController &activities, const QString &title)
    {
        for (const CalendarEvent &event : activities.calendarActivity().upcomingCalendarEvents())
            if (event.title == title)
                return event.id;
        return QString();
    }

    // Links in the order they were opened since the test began; the list is not emptied between
    // steps.
    QStringList opened() const
    {
        QStringList links;
        for (const QUrl &url : urlOpener.opened())
            links.append(url.toString());
        return links;
    }
};

} // namespace

TEST_F(CalendarHandoffTest, TheReaderFindsMeetingLinksAndJoiningOpensThem)
{
    ActivityController &activities = withEvents();
    const QString review = id(activities, QStringLiteral("review"));
    // The review is last although the store was given it first, because the lunch starts earlier.
    // Its link was written only in the notes, so the read must have extracted it.
    EXPECT_EQ(activities.calendarActivity().events().last().meetingURL,
              QUrl(QStringLiteral("https://acme.zoom.us/j/42")));

    activities.calendarHandoff().joinMeeting(review);
    EXPECT_EQ(opened(), QStringList{QStringLiteral("https://acme.zoom.us/j/42")});
    EXPECT_FALSE(activities.lastError().has_value());

    // A link that exists but cannot be opened has its own message, distinct from the one for an
    // event without a usable link.
    urlOpener.setOpenSucceeds(false);
    activities.calendarHandoff().joinMeeting(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::meetingLinkFailedText());
    urlOpener.setOpenSucceeds(true);

    // No link, an unknown event, hidden details: refused without opening anything.
    const qsizetype before = urlOpener.opened().size();
    for (const QString &eventId : {id(activities, QStringLiteral("lunch")), QStringLiteral("work:gone:0.0")}) {
        // Both passes expect the same text, so without this reset the first refusal would satisfy
        // the second check.
        activities.setLastError(std::nullopt);
        activities.calendarHandoff().joinMeeting(eventId);
        EXPECT_EQ(activities.lastError(), CalendarHandoff::meetingLinkUnavailableText());
    }
    activities.calendarActivity().setCalendarDetailsHidden(true);
    activities.calendarHandoff().joinMeeting(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::meetingLinkUnavailableText());
    // The count was taken after the failed attempt above, so it covers only the three refusals.
    EXPECT_EQ(urlOpener.opened().size(), before);
}

TEST_F(CalendarHandoffTest, EventsOpenInThePreferredApplicationOrTheSystemCalendar)
{
    ActivityController &activities = withEvents();
    const QString review = id(activities, QStringLiteral("review"));
    // A zone east of UTC: 23:30 UTC on the 14th is already the 15th there.
    activities.calendarActivity().setCalendarSystem({QTimeZone(QByteArrayLiteral("Europe/Berlin")), Qt::Monday});
    // This link carries the moment itself, so the Berlin zone does not shift it. Fixed notation
    // with one decimal keeps all the digits; the default format would round to six and use an
    // exponent.
    const QString calshow = QStringLiteral("calshow:")
        + QString::number(Json::toReferenceSeconds(at(14, 23, 30)), 'f', 1);

    struct Case
    {
        const char *name;
        QString preferred;
        // Link scheme to the identifier of the application that owns it; a scheme left out has no
        // handler in that case.
        QMap<QString, QString> handlers;
        QStringList expected;
    };
    const QList<Case> cases{
        {"Fantastical, at the local day",
         QStringLiteral("fantastical"),
         {{QStringLiteral("x-fantastical"), Fantastical}},
         {QStringLiteral("x-fantastical://date/2026-12-15")}},
        {"Fantastical 3's link when the first has no handler",
         QStringLiteral("fantastical"),
         {{QStringLiteral("x-fantastical3"), Fantastical}},
         {QStringLiteral("x-fantastical3://show?date=2026-12-15")}},
        {"Fantastical missing: the system calendar at the moment",
         QStringLiteral("fantastical"),
         {{QStringLiteral("calshow"), SystemCalendar}},
         {calshow}},
        {"Notion Calendar",
         QStringLiteral("notionCalendar"),
         {{QStringLiteral("cron"), NotionCalendar}},
         {QStringLiteral("cron://")}},
        {"cron links owned by another application",
         QStringLiteral("notionCalendar"),
         {{QStringLiteral("cron"), QStringLiteral("org.example.cron")}, {QStringLiteral("ical"), SystemCalendar}},
         {QStringLiteral("ical://")}},
        {"an unknown preference is the system calendar",
         QString(),
         {{QStringLiteral("x-fantastical"), Fantastical}, {QStringLiteral("calshow"), SystemCalendar}},
         {calshow}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto it = c.handlers.cbegin(); it != c.handlers.cend(); ++it)
            urlOpener.setApplicationIdentifier(it.key(), it.value());
        activities.calendarActivity().setPreferredCalendarApp(c.preferred);
        activities.setLastError(std::nullopt);
        const qsizetype before = urlOpener.opened().size();
        activities.calendarHandoff().openEvent(review);
        // Comparing the whole tail also proves that no second link was tried successfully along
        // the way.
        EXPECT_EQ(opened().mid(before), c.expected);
        EXPECT_FALSE(activities.lastError().has_value());
        // Handlers must not leak into the next case: a leftover x-fantastical would win over
        // x-fantastical3. It also leaves no handler for the checks after the loop.
        for (auto it = c.handlers.cbegin(); it != c.handlers.cend(); ++it)
            urlOpener.setApplicationIdentifier(it.key(), std::nullopt);
    }

    // Nothing handles any calendar link.
    activities.calendarHandoff().openCalendar(at(20, 9));
    EXPECT_EQ(activities.lastError(), CalendarHandoff::calendarUnavailableText());
    const qsizetype before = urlOpener.opened().size();
    activities.setLastError(std::nullopt);
    // A valid date gave an error in this same state, so the absence of one shows that the invalid
    // date is dropped before any handler is missed.
    activities.calendarHandoff().openCalendar(QDateTime());
    EXPECT_FALSE(activities.lastError().has_value()) << "an invalid date does nothing";
    EXPECT_EQ(urlOpener.opened().size(), before);
}

TEST_F(CalendarHandoffTest, OnlyEventsThatMayBeShownCanBeOpened)
{
    ActivityController &activities = withEvents();
    // With a working handler in place, a refusal below can only be due to the event.
    urlOpener.setApplicationIdentifier(QStringLiteral("calshow"), SystemCalendar);
    const QString review = id(activities, QStringLiteral("review"));

    activities.calendarActivity().setCalendarDetailsHidden(true);
    activities.calendarHandoff().openEvent(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::eventUnavailableText());
    activities.calendarActivity().setCalendarDetailsHidden(false);

    // Excluded after the last read: unknown at once.
    activities.calendarActivity().setCalendarExcluded(QStringLiteral("work"), true);
    activities.setLastError(std::nullopt);
    activities.calendarHandoff().openEvent(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::eventUnavailableText());
    activities.calendarActivity().setCalendarExcluded(QStringLiteral("work"), false);
    // Inclusion is checked after a wait, unlike the exclusion above, which has to take effect
    // without one. The id taken at the beginning must still fit the event afterwards.
    ASSERT_TRUE(settle());
    activities.setLastError(std::nullopt);
    activities.calendarHandoff().openEvent(review);
    EXPECT_FALSE(activities.lastError().has_value());

    authorization.setStatus(CalendarAuthorizationStatus::denied);
    activities.calendarHandoff().openEvent(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::eventUnavailableText());
    // Three refusals and one success: only the success opened a link.
    EXPECT_EQ(urlOpener.opened().size(), 1);
}

TEST_F(CalendarHandoffTest, TheChosenDesktopCalendarOpensAsFromTheLauncher)
{
    ListedApplications installed;
    // One of them is installed as "calendar.desktop", whose ID is the default choice's stored text.
    installed.calendars = QList<InstalledApplication>{{QStringLiteral("korganizer"), QStringLiteral("KOrganizer")},
                                                      {QStringLiteral("calendar"), QStringLiteral("Calendar")}};
    installed.paths.insert(QStringLiteral("korganizer"), QStringLiteral("/usr/share/applications/korganizer.desktop"));
    installed.paths.insert(QStringLiteral("calendar"), QStringLiteral("/usr/share/applications/calendar.desktop"));
    applications = &installed;
    ActivityController &activities = withEvents();
    const QString review = id(activities, QStringLiteral("review"));
    // A fallback to a link would succeed and be recorded, which gives the check for no opened
    // links its force.
    urlOpener.setApplicationIdentifier(QStringLiteral("calshow"), SystemCalendar);

    // The chosen one starts, chosen by its desktop file ID or by its bare ID as earlier versions
    // stored it; no link goes to the desktop's default handler.
    const struct
    {
        const char *preferred;
        const char *launched;
    } chosen[] = {
        {"korganizer.desktop", "/usr/share/applications/korganizer.desktop"},
        {"korganizer", "/usr/share/applications/korganizer.desktop"},
        {"calendar.desktop", "/usr/share/applications/calendar.desktop"},
    };
    for (const auto &c : chosen) {
        SCOPED_TRACE(c.preferred);
        installed.launched.clear();
        activities.calendarActivity().setPreferredCalendarApp(QString::fromLatin1(c.preferred));
        activities.calendarHandoff().openEvent(review);
        EXPECT_EQ(installed.launched, QStringList{QString::fromLatin1(c.launched)});
        EXPECT_TRUE(opened().isEmpty()) << opened().join(u' ').toStdString();
        EXPECT_FALSE(activities.lastError().has_value());
    }

    // A launch that fails says so.
    installed.launchError = QStringLiteral("No such file");
    // The preference is still calendar.desktop from the last pass. The failure is reported and not
    // covered up by opening the calshow link, as the final count of two confirms.
    activities.calendarHandoff().openEvent(review);
    EXPECT_EQ(activities.lastError(), CalendarHandoff::calendarUnavailableText());

    // An application that is no calendar, or the default, though an application's ID equals its
    // stored text: the desktop's handler, by link.
    installed.launched.clear();
    activities.setLastError(std::nullopt);
    // A bare ID normally selects its application, as korganizer did above, but the bare text
    // "calendar" is reserved for the default. Only "calendar.desktop" reaches the application of
    // that name.
    for (const char *preferred : {"org.example.Editor", "calendar"}) {
        activities.calendarActivity().setPreferredCalendarApp(QString::fromLatin1(preferred));
        activities.calendarHandoff().openEvent(review);
    }
    EXPECT_TRUE(installed.launched.isEmpty());
    EXPECT_EQ(opened().size(), 2);
}
