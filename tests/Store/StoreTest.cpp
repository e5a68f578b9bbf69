/*
 * Drives a whole store on a simulated host and virtual time, and checks what it loads, publishes,
 * applies to its controllers, shows and writes back. The fixture's m_store holds the current
 * store: a test that needs several drops the old one first, sets up the host and the saved file,
 * and then makes the next, because the store reads both as it comes up. Input arrives the way the
 * controllers deliver it, through their onHUD, onNotification and onRoutingEvents callbacks, or
 * through changes of the simulated session, workspace and displays. Time moves when a test
 * advances m_time, so deadlines can be checked to the millisecond. Settings changes go through
 * saveWith, which follows the route of a settings control, and results are read from the store,
 * its controllers and the file on disk.
 */
#include "Store/Store.h"

#include "Models/Preferences.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHapticFeedback.h"
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/HostChoices.h"
#include "Store/PanelScreenChoice.h"
#include "Store/PreferencesFile.h"
#include "TestSupport/ListedApplications.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// The source name the tests expect on mirrored banners. It is what separates them in the queue
// from messages with a source of their own, such as "Timer", which must survive when mirrored
// content is removed.
const QString System = QStringLiteral("System");

// Adds to the shared fixture the helpers that put preferences on disk, feed media, timers, events
// and displays into the running store, and read the saved file back. The helpers that go through
// m_store need a store to have been made first.
class StoreTest : public StoreFixture
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test writes preferences
    // when the temporary root could not be created.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    QString preferencesPath() const { return dataDirectory() + QStringLiteral("/preferences.json"); }

    // Writes the bytes exactly as given, so a test can store text that is not JSON, an empty file
    // or one that is too large. The directory has to exist before the file can be placed in it.
    void writePreferencesBytes(const QByteArray &bytes)
    {
        makeDataDirectory();
        PrivateFiles::writeFile(preferencesPath(), bytes);
    }

    // Goes through the same toJson encoding that the saved files are compared with, so a record
    // written here holds a complete set of fields. Tests that need a damaged field change the JSON
    // object themselves and use writePreferencesBytes.
    void writePreferences(const Preferences &preferences)
    {
        writePreferencesBytes(QJsonDocument(*toJson(preferences)).toJson());
    }

    using StoreFixture::makeStore;

    // Written and read back, so the store starts with exactly these preferences.
    Store &makeStore(const Preferences &preferences)
    {
        // The file must be in place before the store is made, because the preferences are read
        // during construction. Writing it afterwards would leave the store with the defaults.
        writePreferences(preferences);
        return makeStore();
    }

    static Preferences mirroring() { return mirroringPreferences(); }

    // The origin decides which switches apply: "calendar" needs the calendar as well as the kind's
    // own switch, while the default "app" needs the kind's switch alone. The title tells two HUDs
    // of the same kind apart.
    static HUD hud(HUDKind kind, const QString &origin = QStringLiteral("app"),
                   const QString &title = QStringLiteral("Title"))
    {
        HUD h;
        h.kind = kind;
        h.title = title;
        h.symbol = QStringLiteral("bell.fill");
        h.origin = origin;
        return h;
    }

    static Notification notification(const QString &title, const QString &source)
    {
        Notification n;
        n.title = title;
        n.source = source;
        return n;
    }

    // Gives each entry as title/source in queue order, for example "own/Timer", so one list
    // comparison checks what remains, where it came from and in which order.
    QStringList notificationTitles() const
    {
        QStringList titles;
        for (const auto &n : m_store->activities().notifications().queue())
            titles.append(n.title + u'/' + n.source);
        return titles;
    }

    // Leaves contentItemIdentifier unset, so two tracks are told apart by their texts and source.
    // Calls with "A" and "B" give different songs, while a call that differs in playing alone
    // gives the same song paused.
    static MediaState track(const QString &title, bool playing = true)
    {
        MediaState state;
        state.title = title;
        state.artist = QStringLiteral("Artist");
        state.album = QStringLiteral("Album");
        state.source = QStringLiteral("Music");
        state.sourceBundleIdentifier = QStringLiteral("com.example.music");
        state.available = true;
        state.isPlaying = playing;
        state.duration = 200;
        return state;
    }

    // A new snapshot from the media controller, and the turn of the run loop that delivers it.
    void play(const MediaState &state)
    {
        // Applying the snapshot changes the media controller at once, but the store takes it up on
        // the next turn of the run loop. Without runPending the compact panel and the peek would
        // still show the earlier state.
        MediaControllerTestAccess::applyRemote(m_store->media(), state, 1.0);
        m_time.runPending();
    }

    // The file as a fresh start would read it back.
    QJsonObject savedObject(const QString &path) const
    {
        // Reads the disk and not the store's memory, so a save that changed the store without
        // writing would be noticed. A file that cannot be opened, or that holds no JSON object,
        // comes back as an empty object.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    Preferences savedPreferences(const QString &path) const
    {
        // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot
        // stand in a function that returns one. After a decoding error the caller still gets a
        // record, and the test is already marked as failed.
        Preferences saved;
        Json::DecodeError error;
        EXPECT_TRUE(fromJson(savedObject(path), &saved, &error)) << error.message.toStdString();
        return saved;
    }

    // Changes the preferences as a settings control does, and saves them.
    template<class Change> bool saveWith(Change change)
    {
        // Works on a copy, so the store sees the whole change in one setPreferences call and not
        // field by field. The result is that of the save; the new values are in the store before
        // the save is tried and can stay there when it fails.
        Preferences p = m_store->preferences();
        change(p);
        m_store->setPreferences(p);
        return m_store->savePreferences();
    }

    // The data directory becomes a plain file: nothing can be written into it any more.
    void breakDataDirectory()
    {
        // The directory must go before a file can take its path. With a plain file there, creating
        // anything below that path fails whatever the user's rights, so the tests get a failing
        // save even when run as root, where permission bits would not stop the write.
        ASSERT_TRUE(QDir(dataDirectory()).removeRecursively());
        PrivateFiles::writeFile(dataDirectory(), "not a directory");
    }
    void repairDataDirectory()
    {
        // Undoes breakDataDirectory and relies on it having run: QFile::remove deletes a file and
        // fails on a directory. The new directory is empty, so the next save has to write the
        // whole file again.
        ASSERT_TRUE(QFile::remove(dataDirectory()));
        PrivateFiles::makeDirectory(dataDirectory(), 0700);
    }

    // The run identifies the timer that a dismissal or restore belongs to. A remaining time of 0
    // describes a finished timer: running becomes false and the timer no longer counts as an
    // activity, while 60 gives a timer with 60 of its 300 seconds left.
    void runTimer(const QUuid &run, double remaining = 60)
    {
        TimerState timer;
        timer.running = remaining > 0;
        timer.remaining = remaining;
        timer.duration = 300;
        m_store->activities().timer().setState(timer, run);
    }

    // Hands the event straight to the calendar activity, so a test needs no calendar data on the
    // simulated host. The event lasts 1800 seconds, half an hour from its start.
    void showEvent(const QString &id, const QDateTime &start)
    {
        EventActivity activity;
        activity.event.id = id;
        activity.event.title = QStringLiteral("Review");
        activity.event.start = start;
        activity.event.end = start.addSecs(1800);
        m_store->activities().calendarActivity().setEventActivity(activity);
    }

    // Ids have to start at 1. They place the screens side by side: 1 begins at x = 0, 2 at 1600
    // and 3 at 3200, and a width of 1512 leaves a gap of 88 between neighbours. An id of 0 would
    // wrap around in the unsigned subtraction and land far outside.
    static DisplayDescription display(quint32 id, const std::optional<QString> &uuid, const QString &name,
                                      bool builtIn = false)
    {
        DisplayDescription d;
        d.id = id;
        d.uuid = uuid;
        d.name = name;
        d.isBuiltIn = builtIn;
        d.frame = QRectF((id - 1) * 1600.0, 0, 1512, 982);
        d.visibleFrame = d.frame;
        return d;
    }
};

} // namespace

// --- Reading the preferences at construction

TEST_F(StoreTest, WithoutAFileStartsWithTheDefaultsAndNothingToReport)
{
    // No file is written first, so this is the very first launch. A missing file differs from a
    // damaged one: there is nothing to back up and no error, and the optional integrations keep
    // their defaults instead of being switched off.
    Store &store = makeStore();
    Preferences expected;
    expected.launchAtLogin = false; // a development launch never registers
    EXPECT_EQ(store.preferences(), expected);
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_FALSE(store.needsPreferencesBackup());
    // The data directory was prepared on the way.
    EXPECT_EQ(PrivateFiles::modeOf(dataDirectory()), mode_t(0700));
}

// Runs six kinds of unusable file through the same expectations. They differ in the error text
// alone: content that does not parse gets the general text, and a file that is refused before its
// content counts gets a text with the reason.
TEST_F(StoreTest, AFileThatCannotBeReadGivesTheSafeRecordAPendingBackupAndSaysWhy)
{
    // These values reach the disk in the link case. They differ from the defaults, so if the store
    // followed the link, completedOnboarding or notchWidth would show up in its preferences and
    // the comparison with the safe record would fail.
    Preferences saved;
    saved.completedOnboarding = true;
    saved.notchWidth = 300;
    const QByteArray valid = QJsonDocument(*toJson(saved)).toJson();

    // What it holds cannot be read: the settings' own text. The file itself cannot be used: named
    // with the reason, as every other damaged file of the data directory is.
    const QString unreadable = QStringLiteral("Saved settings could not be read. Calendar, media, and private "
                                              "integrations are off. The original file will be backed up before "
                                              "saving new settings.");
    // The explicit return type turns the concatenation into a real QString. Where Qt's string
    // builder is enabled, the sum would otherwise be a proxy that refers to temporaries which are
    // gone once the lambda returns.
    const auto unusable = [](const QString &reason) -> QString {
        return QStringLiteral("Could not read preferences.json: ") + reason
            + QStringLiteral(". The original will be preserved before replacement. Calendar, media, and private "
                             "integrations are off.");
    };
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        QString error;
    };
    // The too large case is one byte over the limit, so it fails if the limit is read as allowing
    // one more. It holds spaces alone, and the expected text still names the size, which shows
    // that size is judged before content.
    const Case cases[] = {
        {"not JSON", [&] { writePreferencesBytes("{\"enableMedia\": tru"); }, unreadable},
        {"empty", [&] { writePreferencesBytes(""); }, unreadable},
        {"too large", [&] { writePreferencesBytes(QByteArray(Preferences::MaximumFileSize + 1, ' ')); },
         unusable(QStringLiteral("The file couldn’t be opened because it is too large"))},
        {"a folder",
         [&] {
             // mkpath creates the preferences path itself as a directory, along with the missing
             // parents. The data directory then gets mode 0700 explicitly, because mkpath leaves
             // its mode to the process's umask.
             QDir().mkpath(preferencesPath());
             PrivateFiles::setMode(dataDirectory(), 0700);
         },
         unusable(QStringLiteral("The file couldn’t be opened because it is a folder"))},
        {"a named pipe",
         [&] {
             QDir().mkpath(dataDirectory());
             PrivateFiles::setMode(dataDirectory(), 0700);
             // Opening a named pipe for reading normally blocks until a writer appears, and none
             // does here. The store therefore has to recognise the file type without such an open,
             // or this case would hang instead of failing. An ASSERT inside the lambda ends the
             // lambda, not the test.
             ASSERT_EQ(::mkfifo(QFile::encodeName(preferencesPath()).constData(), 0600), 0);
         },
         unusable(QStringLiteral("The file couldn’t be opened because it is a named pipe"))},
        {"a link to a valid file",
         [&] {
             // The valid file is moved aside and a symbolic link takes its name. As the target
             // could be read without trouble, the expected error can come from the link alone and
             // not from the content behind it.
             writePreferencesBytes(valid);
             QFile::rename(preferencesPath(), dataDirectory() + QStringLiteral("/real.json"));
             QFile::link(dataDirectory() + QStringLiteral("/real.json"), preferencesPath());
         },
         unusable(QStringLiteral("The file couldn’t be opened because it is a symbolic link"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous store goes first, then its directory, then the new damage is prepared. In
        // another order the new store could find what an earlier case left, such as the real.json
        // of the link case or the pipe.
        m_store.reset();
        QDir(dataDirectory()).removeRecursively();
        c.prepare();
        Store &store = makeStore();

        // The safe record is the defaults with media, calendar and private integrations off.
        // Comparing the whole record also shows that no field of the unreadable file slipped
        // through, and so the onboarding counts as not completed.
        Preferences expected;
        expected.enableMedia = false;
        expected.enableCalendar = false;
        expected.enablePrivateAPIs = false;
        EXPECT_EQ(store.preferences(), expected);
        EXPECT_FALSE(store.preferences().completedOnboarding);
        EXPECT_EQ(store.lastError(), c.error);
        EXPECT_TRUE(store.needsPreferencesBackup());
    }
    EXPECT_EQ(Store::unreadablePreferencesText(), unreadable);
}

// Damage to single fields is handled more gently than an unreadable file: the two bad fields
// return to their defaults, the rest is used, and the integrations are not switched off. A backup
// is still pending, because a save would overwrite the original values.
TEST_F(StoreTest, RepairedFieldsAreNamedInSortedOrderAndTheRestIsKept)
{
    Preferences saved;
    saved.enableTimer = true;
    QJsonObject object = *toJson(saved);
    // Both values have the wrong JSON type, a string for a number and a number for a string, so
    // they cannot be decoded at all. That differs from a number out of range, which decodes and is
    // then normalised.
    object.insert(QStringLiteral("notchWidth"), QStringLiteral("wide"));
    object.insert(QStringLiteral("accent"), 5);
    writePreferencesBytes(QJsonDocument(object).toJson());

    Store &store = makeStore();
    EXPECT_EQ(store.lastError(),
              QStringLiteral("Some saved settings were invalid and were repaired for this session: accent, notchWidth. "
                             "The original file will be backed up before saving."));
    EXPECT_TRUE(store.needsPreferencesBackup());
    EXPECT_TRUE(store.preferences().enableTimer);
    EXPECT_EQ(store.preferences().notchWidth, Preferences().notchWidth);
    EXPECT_EQ(store.preferences().accent, Preferences().accent);
}

TEST_F(StoreTest, ACleanFileIsUsedAsWritten)
{
    // The values are valid ones. Anything that normalisation would change could not pass the
    // comparison with the record as it was written.
    Preferences saved;
    saved.enableTimer = true;
    saved.hudDuration = 4;
    saved.expandedLayout = QStringLiteral("calendar");
    Store &store = makeStore(saved);
    EXPECT_EQ(store.preferences(), saved);
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_FALSE(store.needsPreferencesBackup());
    // The selected tab starts at the layout's default.
    EXPECT_EQ(store.selectedTab(), Tab::calendar);
}

// The layout names a default tab, and the switches decide whether it can be used. If it is off,
// the first enabled tab in the order media, calendar, files, timer takes its place.
TEST_F(StoreTest, TheStartingTabFallsBackWhenTheDefaultTabIsOff)
{
    struct Case
    {
        const char *name;
        QString layout;
        bool media, calendar, files, timer;
        Tab expected;
    };
    // In "calendar off" the layout asks for the calendar, which is off, and media is the first tab
    // that is on. In "only files and timer" media is off and files comes before timer. With
    // nothing on there is no tab to fall back to, so the layout's own default stays selected.
    const Case cases[] = {
        {"media layout", QStringLiteral("media"), true, true, false, false, Tab::media},
        {"duo layout", QStringLiteral("duo"), true, true, false, false, Tab::media},
        {"calendar layout", QStringLiteral("calendar"), true, true, false, false, Tab::calendar},
        {"calendar off", QStringLiteral("calendar"), true, false, true, false, Tab::media},
        {"only files and timer", QStringLiteral("media"), false, false, true, true, Tab::files},
        {"nothing on", QStringLiteral("calendar"), false, false, false, false, Tab::calendar},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        Preferences p;
        p.expandedLayout = c.layout;
        p.enableMedia = c.media;
        p.enableCalendar = c.calendar;
        p.enableFileTray = c.files;
        p.enableTimer = c.timer;
        EXPECT_EQ(makeStore(p).selectedTab(), c.expected);
    }
}

// --- Launch at login

TEST_F(StoreTest, ADevelopmentLaunchNeverReportsLaunchAtLogin)
{
    // Both the saved file and the simulated system say that launch at login is on. The store still
    // reports it as off, so the result comes from the kind of launch and not from either reading.
    Preferences saved;
    saved.launchAtLogin = true;
    m_host.launchAtLogin().setStatus(LoginItemStatus::enabled);
    Store &store = makeStore(saved);
    EXPECT_FALSE(store.preferences().launchAtLogin);
    EXPECT_EQ(store.loginItemStatus(), QStringLiteral("Unavailable in development builds"));
    // The sum of both counters is zero only if neither a registration nor a removal was tried.
    // Reporting false must not be put into effect by removing an entry that belongs to an
    // installed release copy.
    EXPECT_EQ(m_host.launchAtLogin().registerCount() + m_host.launchAtLogin().unregisterCount(), 0);
}

TEST_F(StoreTest, AReleaseLaunchReadsTheRegistrationAndFollowsItOnActivation)
{
    struct Case
    {
        LoginItemStatus status;
        bool launchAtLogin;
        QString text;
    };
    // A registration that waits for approval counts as switched on, because the user has asked for
    // it; the status text tells the difference. An entry that was not found counts as off but has
    // a text of its own, apart from "Disabled".
    const Case cases[] = {
        {LoginItemStatus::notRegistered, false, QStringLiteral("Disabled")},
        {LoginItemStatus::enabled, true, QStringLiteral("Enabled")},
        {LoginItemStatus::requiresApproval, true, QStringLiteral("Needs approval in the desktop's autostart settings")},
        {LoginItemStatus::notFound, false, QStringLiteral("App registration is unavailable")},
    };
    // One store serves the whole table, so each row has to arrive through the activation and not
    // through a fresh construction. The first status check shows the state before any row is
    // applied.
    Store &store = makeReleaseStore();
    EXPECT_EQ(store.loginItemStatus(), QStringLiteral("Disabled"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The status changes while the store has not been told. Leaving and entering the active
        // state again gives the workspace a real transition to announce; setting it active twice
        // would be no change.
        m_host.launchAtLogin().setStatus(c.status);
        // Changed in the system's settings: the store sees it when the application is activated.
        m_host.workspace().setApplicationActive(false);
        m_host.workspace().setApplicationActive(true);
        EXPECT_EQ(store.preferences().launchAtLogin, c.launchAtLogin);
        EXPECT_EQ(store.loginItemStatus(), c.text);
    }
    EXPECT_EQ(m_host.launchAtLogin().registerCount() + m_host.launchAtLogin().unregisterCount(), 0);
}

// --- Session, lock and calendar privacy

TEST_F(StoreTest, TheSessionCountsAsActiveOnlyWhenBothFlagsAreConfirmed)
{
    struct Case
    {
        const char *name;
        std::optional<SessionInfo> session;
        bool active;
    };
    // The third value of SessionInfo is the lock flag and is false wherever there is a session, so
    // the rows differ in the first two alone. A missing flag is treated like a false one: {true,
    // none, false} counts as away, and so does having no session information.
    const Case cases[] = {
        {"active console session", SessionInfo{true, true, false}, true},
        {"login not done", SessionInfo{true, std::nullopt, false}, false},
        {"switched away", SessionInfo{false, true, false}, false},
        {"no session information", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        // The session is set before the store is made, so these are the readings at start and not
        // reactions to a later notice. The case of a session that changes under a running store
        // has its own test.
        m_host.session().setSession(c.session);
        Store &store = makeStore();
        store.start();
        EXPECT_EQ(store.isSessionActive(), c.active);
        // Away means calendar details are hidden, even with the screen unlocked.
        EXPECT_EQ(store.activities().calendarActivity().calendarDetailsHidden(), !c.active);
        EXPECT_EQ(store.travel().hidePrivateDetails(), !c.active);
    }
}

TEST_F(StoreTest, LockingCollapsesThePanelAndUnlockingDoesNotExpandIt)
{
    // The callback is installed before the start, and its counter goes back to zero after the
    // panel has been expanded. What is counted from there belongs to the lock changes: one refresh
    // for locking, and two in total after unlocking.
    Store &store = makeStore();
    int layoutRefreshes = 0;
    store.onPreferencesChange = [&] { ++layoutRefreshes; };
    store.start();
    store.expand();
    ASSERT_TRUE(store.isExpanded());
    layoutRefreshes = 0;

    m_host.session().setScreenLocked(true);
    EXPECT_FALSE(store.isExpanded());
    EXPECT_EQ(layoutRefreshes, 1);
    EXPECT_TRUE(store.activities().calendarActivity().calendarDetailsHidden());

    // Unlocking reverses the hiding of calendar details but not the collapse. The panel was open
    // before the lock and stays closed now, so unlocking the screen does not bring its content
    // back unasked.
    m_host.session().setScreenLocked(false);
    EXPECT_FALSE(store.isExpanded());
    EXPECT_EQ(layoutRefreshes, 2);
    EXPECT_FALSE(store.activities().calendarActivity().calendarDetailsHidden());
}

TEST_F(StoreTest, LockedCalendarDetailsFollowThePrivateContentSwitch)
{
    for (const bool showPrivate : {false, true}) {
        SCOPED_TRACE(showPrivate);
        m_store.reset();
        // The first round ends with a locked screen, and the simulated session outlives the store.
        // Without this reset the second round would start locked, and its calendar alert would not
        // meet the unlocked state the test needs.
        m_host.session().setSession(SessionInfo{true, true, false});
        Preferences p;
        p.showLockScreenPrivateContent = showPrivate;
        Store &store = makeStore(p);
        store.start();
        // The alert goes up while the screen is still unlocked, so the lock is what removes it.
        // With showPrivate true the same alert has to stay, which shows that locking by itself
        // does not clear it.
        store.activities().onHUD(hud(HUDKind::notification, QStringLiteral("calendar")));
        ASSERT_TRUE(store.hud().has_value());

        m_host.session().setScreenLocked(true);
        EXPECT_EQ(store.activities().calendarActivity().calendarDetailsHidden(), !showPrivate);
        EXPECT_EQ(store.travel().hidePrivateDetails(), !showPrivate);
        // A calendar alert on screen goes at once when details are hidden.
        EXPECT_EQ(store.hud().has_value(), showPrivate);
    }
}

TEST_F(StoreTest, SwitchingAwayHidesDetailsAndCollapsesAndComingBackShowsThem)
{
    Store &store = makeStore();
    store.start();
    store.expand();
    store.activities().onHUD(hud(HUDKind::notification, QStringLiteral("calendar")));
    ASSERT_TRUE(store.hud().has_value());

    // The lock flag stays false here: the user has been switched away from an unlocked session.
    // Hiding the details therefore has to follow the session's activity and cannot depend on the
    // lock state alone.
    m_host.session().setSession(SessionInfo{false, true, false});
    EXPECT_FALSE(store.isSessionActive());
    EXPECT_FALSE(store.isExpanded());
    EXPECT_TRUE(store.activities().calendarActivity().calendarDetailsHidden());
    EXPECT_FALSE(store.hud().has_value());

    m_host.session().setSession(SessionInfo{true, true, false});
    EXPECT_TRUE(store.isSessionActive());
    EXPECT_FALSE(store.activities().calendarActivity().calendarDetailsHidden());
}

TEST_F(StoreTest, CalendarEventsReachTimeToLeaveOnlyWhileTheCalendarIsOn)
{
    // The calendar is off but the store is running, so anything held back below is held back by
    // the switch and not by a store that has not started.
    Preferences p;
    p.enableCalendar = false;
    Store &store = makeStore(p);
    store.start();

    // A leave alert is not shown while the calendar is off.
    HUD leave = hud(HUDKind::notification, QStringLiteral("calendar"), QStringLiteral("Time to leave"));
    // Calls the callback that the time-to-leave controller uses to present its alert. The store
    // checks the switch at this point, so an alert that is already on its way when the calendar
    // goes off is still dropped.
    store.travel().onHUD(leave);
    EXPECT_FALSE(store.hud().has_value());

    // Routing events leave the time-to-leave controller without events.
    CalendarEvent event;
    event.id = QStringLiteral("E1");
    event.title = QStringLiteral("Dentist");
    event.location = QStringLiteral("Main Street 1");
    // The event starts one hour ahead on the virtual clock and lasts another hour. With a place
    // and a start in the future it is a plausible event to travel to, and the empty list below is
    // not owed to an incomplete event.
    event.start = m_time.now().addSecs(3600);
    event.end = m_time.now().addSecs(7200);
    store.activities().onRoutingEvents({event});
    EXPECT_TRUE(store.travel().events().isEmpty());

    // With the calendar on, both pass.
    m_store.reset();
    // The second store gets the same event and the same alert, and the calendar switch is what
    // differs. Without this half the test would also pass if neither were ever delivered.
    Store &on = makeStore(Preferences());
    on.start();
    on.activities().onRoutingEvents({event});
    EXPECT_EQ(on.travel().events(), QList<CalendarEvent>{event});
    on.travel().onHUD(leave);
    EXPECT_EQ(on.hud(), leave);
}

TEST_F(StoreTest, CalendarAlertsNeedBothTheCalendarAndNotifications)
{
    struct Case
    {
        bool calendar, notifications, shown;
    };
    // Covers the four combinations of two switches. The row {false, true} is the telling one: the
    // calendar alert is dropped, and the ordinary notification that follows is shown, so the
    // calendar switch acts on the calendar's own alerts alone.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "calendar " << c.calendar << " notifications " << c.notifications);
        m_store.reset();
        Preferences p;
        p.enableCalendar = c.calendar;
        p.enableNotifications = c.notifications;
        Store &store = makeStore(p);
        store.start();
        store.activities().onHUD(hud(HUDKind::notification, QStringLiteral("calendar")));
        EXPECT_EQ(store.hud().has_value(), c.shown);
        // Other origins need only their kind's switch.
        store.activities().onHUD(hud(HUDKind::notification));
        EXPECT_EQ(store.hud().has_value(), c.notifications);
    }
}

// --- Mirroring

TEST_F(StoreTest, MirroringStatusGivesTheFirstReasonThatApplies)
{
    // The rows follow the order in which the reasons are checked, and each breaks one condition
    // while the others hold. A new reason belongs at the place where the store checks it, with
    // mayMirror false as in the other rows.
    struct Case
    {
        const char *name;
        bool mirror, notifications, privateAPIs;
        std::optional<bool> locked; // session lock flag; none: not reported
        QString status;
        bool mayMirror;
    };
    const QString waiting = QStringLiteral(
        "Waiting for a confirmed unlocked session. Lock and unlock your screen to enable mirroring.");
    // An unreported lock state is not taken for unlocked: it blocks mirroring just as a locked
    // screen does, with a text that tells the user how to get the state confirmed.
    const Case cases[] = {
        {"mirroring off", false, true, true, false, QStringLiteral("Notification mirroring is off."), false},
        {"notifications off", true, false, true, false, QStringLiteral("Notification mirroring is off."), false},
        {"private integrations off", true, true, false, false,
         QStringLiteral("Mirroring needs the session lock integration to protect notification text."), false},
        {"lock state unknown", true, true, true, std::nullopt, waiting, false},
        {"locked", true, true, true, true, QStringLiteral("Notification mirroring is paused while locked."), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        m_host.session().setSession(SessionInfo{true, true, c.locked});
        Preferences p;
        p.mirrorSystemNotifications = c.mirror;
        p.enableNotifications = c.notifications;
        p.enablePrivateAPIs = c.privateAPIs;
        Store &store = makeStore(p);
        store.start();
        EXPECT_EQ(store.mirroringStatus(), c.status);
        EXPECT_EQ(store.mayMirror(), c.mayMirror);
    }

    // Unlocked and confirmed: the mirror speaks for itself.
    m_store.reset();
    m_host.session().setSession(SessionInfo{true, true, false});
    Store &store = makeStore(mirroring());
    // The conditions on preferences and session are met already, and the answer is still no until
    // start has run. After it the status is no longer one of the store's own reasons but whatever
    // the mirror itself reports.
    EXPECT_FALSE(store.mayMirror()); // not started
    store.start();
    EXPECT_TRUE(store.mayMirror());
    EXPECT_TRUE(store.notificationMirror().isEnabled());
    EXPECT_EQ(store.mirroringStatus(), store.notificationMirror().status());
}

// Mirrored banners have a limit of 30 of their own inside the longer queue. The 31st pushes out
// the oldest banner and must not cost the user one of the other messages.
TEST_F(StoreTest, TheThirtyFirstMirroredBannerKeepsThirtyAndTheUsersOwnMessages)
{
    Store &store = makeStore(mirroring());
    store.start();
    ASSERT_TRUE(store.mayMirror());
    QList<Notification> own;
    for (int i = 0; i < 10; ++i)
        own.append(notification(QStringLiteral("own %1").arg(i), QStringLiteral("Tessaryn")));
    // The ten messages are placed first, so they are older than the banners and stand at the end
    // of the queue, where a plain limit on the length would cut first.
    store.activities().notifications().setQueue(own);

    for (int i = 1; i <= 31; ++i)
        store.notificationMirror().onNotification(
            {QString(), QString(), QStringLiteral("banner %1").arg(i), QStringLiteral("body"), m_time.now()});

    const auto &queue = store.activities().notifications().queue();
    ASSERT_EQ(queue.size(), 40);
    for (int i = 0; i < 30; ++i) {
        // Newest first: index 0 holds banner 31 and index 29 holds banner 2, by 31 - i. Banner 1
        // is the one that was dropped, which leaves 30 banners and 10 own messages, 40 in all.
        EXPECT_EQ(queue[i].title, QStringLiteral("banner %1").arg(31 - i));
        EXPECT_EQ(queue[i].source, System);
        EXPECT_EQ(queue[i].body, QStringLiteral("body"));
        EXPECT_EQ(queue[i].date, m_time.now());
    }
    // The part behind the banners equals the original list, so neither the order nor any field of
    // the user's messages changed while 31 banners were put in front of them.
    EXPECT_EQ(queue.mid(30), own);

    // The banner's HUD.
    ASSERT_TRUE(store.hud().has_value());
    EXPECT_EQ(store.hud()->kind, HUDKind::notification);
    EXPECT_EQ(store.hud()->title, QStringLiteral("banner 31"));
    EXPECT_EQ(store.hud()->subtitle, QStringLiteral("body"));
    EXPECT_EQ(store.hud()->symbol, QStringLiteral("bell.fill"));
    EXPECT_FALSE(store.hud()->value.has_value());
    // The origin marks the HUD as mirrored content. Locking and stopping use that mark to remove
    // it, while a HUD from another source can stay after a lock.
    EXPECT_EQ(store.hud()->origin, QStringLiteral("systemMirror"));
}

TEST_F(StoreTest, AMirroredBannerKeepsTheQueuesOverallLimit)
{
    Store &store = makeStore(mirroring());
    store.start();
    QList<Notification> own;
    // Fills the queue to its overall limit before any banner arrives. The banner limit of 30 is
    // far from reached here, so it is the overall limit that has to make room.
    for (int i = 0; i < ActivityNotifications::MaximumNotifications; ++i)
        own.append(notification(QStringLiteral("own %1").arg(i), QStringLiteral("Tessaryn")));
    store.activities().notifications().setQueue(own);

    store.notificationMirror().onNotification(
        {QString(), QString(), QStringLiteral("banner"), QStringLiteral("body"), {}});
    const auto &queue = store.activities().notifications().queue();
    ASSERT_EQ(queue.size(), ActivityNotifications::MaximumNotifications);
    EXPECT_EQ(queue.first().title, QStringLiteral("banner"));
    // The banner goes to the front and the last of the own messages falls off the end. Unlike the
    // limit of 30, the overall limit spares no source: the oldest entry goes, whoever sent it.
    EXPECT_EQ(queue.mid(1), own.mid(0, ActivityNotifications::MaximumNotifications - 1));
}

TEST_F(StoreTest, NoBannerIsMirroredWhileMirroringMayNotRun)
{
    struct Case
    {
        const char *name;
        std::function<void(Store &)> arrange;
    };
    // Each row fails mayMirror by a different route: the store was not started, the screen is
    // locked, or the store was stopped. The preferences allow mirroring in all three, so none of
    // them is refused for a switch.
    const Case cases[] = {
        {"not started", [](Store &) {}},
        {"screen locked",
         [this](Store &store) {
             store.start();
             m_host.session().setScreenLocked(true);
         }},
        {"stopped",
         [](Store &store) {
             store.start();
             store.stop();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        m_host.session().setSession(SessionInfo{true, true, false});
        Store &store = makeStore(mirroring());
        c.arrange(store);
        // Calls the callback directly and so bypasses the mirror's own on and off state. A banner
        // that was already under way when mirroring ended takes the same route, and the store has
        // to refuse it itself.
        store.notificationMirror().onNotification(
            {QString(), QString(), QStringLiteral("secret"), QStringLiteral("text"), {}});
        EXPECT_TRUE(store.activities().notifications().queue().isEmpty());
        EXPECT_FALSE(store.hud().has_value());
    }
}

TEST_F(StoreTest, LockingRemovesMirroredContentButKeepsOtherMessagesAndHUDs)
{
    Store &store = makeStore(mirroring());
    store.start();
    // The message with the source "Timer" is there to be kept. The banner then joins it, which
    // gives the queue of two that is checked before the lock.
    store.activities().notifications().setQueue({notification(QStringLiteral("own"), QStringLiteral("Timer"))});
    store.notificationMirror().onNotification(
        {QString(), QString(), QStringLiteral("secret"), QStringLiteral("text"), {}});
    ASSERT_EQ(store.activities().notifications().queue().size(), 2);
    ASSERT_EQ(store.hud()->origin, QStringLiteral("systemMirror"));

    m_host.session().setScreenLocked(true);
    EXPECT_EQ(notificationTitles(), QStringList{QStringLiteral("own/Timer")});
    EXPECT_FALSE(store.hud().has_value());
    EXPECT_FALSE(store.notificationMirror().isEnabled());

    // A HUD of another origin survives the clean-up.
    m_host.session().setScreenLocked(false);
    // Unlocking lets the mirror run again without a new start. The banner removed by the lock does
    // not return by itself; the next lines send a new one to set up the second half.
    ASSERT_TRUE(store.mayMirror());
    store.notificationMirror().onNotification(
        {QString(), QString(), QStringLiteral("secret"), QStringLiteral("text"), {}});
    // The volume HUD replaces the banner's HUD on screen while the banner stays in the queue. The
    // lock must then clean both places by origin: the queue loses the banner and the screen keeps
    // the volume HUD.
    store.system().onHUD(hud(HUDKind::volume));
    m_host.session().setScreenLocked(true);
    EXPECT_EQ(notificationTitles(), QStringList{QStringLiteral("own/Timer")});
    ASSERT_TRUE(store.hud().has_value());
    EXPECT_EQ(store.hud()->kind, HUDKind::volume);
}

TEST_F(StoreTest, TheMirrorMayCollectOnlyWhileTheSessionIsUnlocked)
{
    Store &store = makeStore(mirroring());
    store.start();
    EXPECT_TRUE(store.notificationMirror().canCollect());

    // The session reports the lock before the system controller has heard of it.
    store.notificationMirror().onNotification(
        {QString(), QString(), QStringLiteral("secret"), QStringLiteral("text"), {}});
    // With its signals blocked, the session changes its lock state without telling anyone. This
    // recreates the short time in which the session already knows about the lock and the system
    // controller does not.
    m_host.session().blockSignals(true);
    m_host.session().setScreenLocked(true);
    m_host.session().blockSignals(false);
    EXPECT_TRUE(store.mayMirror());
    // mayMirror relies on the system controller's last word and still says yes, while canCollect
    // looks at the session as it is now. By then the banner has also left the queue, although no
    // lock notice has arrived.
    EXPECT_FALSE(store.notificationMirror().canCollect());
    EXPECT_TRUE(store.activities().notifications().queue().isEmpty());

    // Once the store is gone, the mirror is told no.
    auto canCollect = store.notificationMirror().canCollect;
    m_store.reset();
    EXPECT_FALSE(canCollect());
}

// --- Start and stop

TEST_F(StoreTest, StartRunsTheControllersThePreferencesEnable)
{
    struct Case
    {
        const char *name;
        std::function<void(Preferences &)> set;
        bool media, waveform, travel, weather, keys;
    };
    // Each row changes the defaults in one respect and lists which controllers run afterwards. Two
    // of them show a dependency: the waveform needs both media and the playback indicator, and the
    // key tap needs private integrations as well as its own switch.
    const Case cases[] = {
        {"defaults", [](Preferences &) {}, true, false, true, false, false},
        {"media off keeps the waveform off",
         [](Preferences &p) {
             p.enableMedia = false;
             p.showLiveWaveform = true;
         },
         false, false, true, false, false},
        {"waveform", [](Preferences &p) { p.showLiveWaveform = true; }, true, true, true, false, false},
        {"waveform needs the playback indicator",
         [](Preferences &p) {
             p.showLiveWaveform = true;
             p.showPlaybackIndicator = false;
         },
         true, false, true, false, false},
        {"calendar off", [](Preferences &p) { p.enableCalendar = false; }, true, false, false, false, false},
        {"weather", [](Preferences &p) { p.enableWeather = true; }, true, false, true, true, false},
        {"key tap", [](Preferences &p) { p.replaceSystemHUDs = true; }, true, false, true, false, true},
        {"key tap needs private integrations",
         [](Preferences &p) {
             p.replaceSystemHUDs = true;
             p.enablePrivateAPIs = false;
         },
         true, false, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        Preferences p;
        c.set(p);
        Store &store = makeStore(p);
        store.start();
        EXPECT_TRUE(store.isStarted());
        EXPECT_TRUE(store.system().isRunning());
        EXPECT_TRUE(store.activities().isStarted());
        EXPECT_EQ(store.media().isRunning(), c.media);
        // The waveform is judged by its status: any text other than the off text counts as on.
        // That keeps the check independent of whether it is already showing levels or is still
        // waiting for access.
        EXPECT_EQ(store.waveform().status() != AudioWaveformController::offText(), c.waveform);
        EXPECT_EQ(store.travel().isRunning(), c.travel);
        EXPECT_EQ(store.weather().isRunning(), c.weather);
        EXPECT_EQ(store.hardwareKeys().isEnabled(), c.keys);
        // These settings are values and not on or off states, and start has to hand them over too.
        // Comparing with p instead of a fixed text keeps the row right if a default changes.
        EXPECT_EQ(store.activities().calendarActivity().calendarEnabled(), p.enableCalendar);
        EXPECT_EQ(store.media().preferredSource(), p.preferredMusicApp);
        EXPECT_EQ(store.activities().calendarActivity().preferredCalendarApp(), p.preferredCalendarApp);
    }
}

TEST_F(StoreTest, WeatherWithoutAPlaceMakesNoRequest)
{
    Preferences p;
    p.enableWeather = true;
    Store &store = makeStore(p);
    store.start();
    // Running and loading are separate states: the switch makes the controller run, but without a
    // place there is nothing to ask for. Twenty minutes of virtual time give any repeated refresh
    // in that span the chance to break the rule.
    EXPECT_TRUE(store.weather().isRunning());
    EXPECT_FALSE(store.weather().isLoading());
    m_time.advance(std::chrono::minutes(20));
    EXPECT_FALSE(store.weather().isLoading());
}

TEST_F(StoreTest, TimeToLeaveGetsNoEventsWithoutCalendarAccess)
{
    // Three answers that do not allow reading events: not yet asked, denied, and write access
    // alone. The travel controller runs in each case, because the calendar switch is on; what it
    // lacks is events.
    for (const auto status : {CalendarAuthorizationStatus::notDetermined, CalendarAuthorizationStatus::denied,
                              CalendarAuthorizationStatus::writeOnly}) {
        SCOPED_TRACE(toString(status).toStdString());
        m_store.reset();
        m_host.calendarAuthorization().setStatus(status);
        Store &store = makeStore();
        store.start();
        EXPECT_TRUE(store.travel().isRunning());
        EXPECT_TRUE(store.travel().events().isEmpty());
    }
}

TEST_F(StoreTest, ASecondStartChangesNothing)
{
    Store &store = makeStore();
    store.start();
    // The spies are created after the first start, so they count what the second one causes. Zero
    // on all three means that start returned early and did not restart the controllers with the
    // same values.
    QSignalSpy system(&store.system(), &SystemController::stateChanged);
    QSignalSpy travel(&store.travel(), &TravelController::statusChanged);
    QSignalSpy mirror(&store.notificationMirror(), &NotificationMirror::statusChanged);
    store.start();
    EXPECT_EQ(system.count(), 0);
    EXPECT_EQ(travel.count(), 0);
    EXPECT_EQ(mirror.count(), 0);
}

TEST_F(StoreTest, StopEndsAllWorkAndClearsWhatThePanelShows)
{
    // Turns on weather, waveform, key tap and mirroring together, so that the checks after stop
    // find something that was really running. A controller that was off from the beginning would
    // pass them without proving anything.
    Preferences p = mirroring();
    p.enableWeather = true;
    p.showLiveWaveform = true;
    p.replaceSystemHUDs = true;
    Store &store = makeStore(p);
    store.start();
    store.activities().notifications().setQueue({notification(QStringLiteral("own"), QStringLiteral("Timer"))});
    store.notificationMirror().onNotification(
        {QString(), QString(), QStringLiteral("secret"), QStringLiteral("text"), {}});
    store.system().onHUD(hud(HUDKind::volume));
    store.expand();

    // Stop clears what the panel shows and the mirrored banner, but it does not count as closing
    // the panel or as a change of settings. The own message stays queued, and expansion and
    // preferences are as before.
    store.stop();
    EXPECT_FALSE(store.isStarted());
    EXPECT_FALSE(store.hud().has_value());
    EXPECT_FALSE(store.hudRemaining().has_value());
    EXPECT_FALSE(store.compactMediaVisible());
    EXPECT_EQ(notificationTitles(), QStringList{QStringLiteral("own/Timer")});
    EXPECT_FALSE(store.media().isRunning());
    EXPECT_FALSE(store.system().isRunning());
    EXPECT_FALSE(store.activities().isStarted());
    EXPECT_FALSE(store.weather().isRunning());
    EXPECT_EQ(store.waveform().status(), AudioWaveformController::offText());
    EXPECT_FALSE(store.travel().isRunning());
    EXPECT_FALSE(store.hardwareKeys().isEnabled());
    EXPECT_FALSE(store.notificationMirror().isEnabled());
    EXPECT_EQ(store.notificationMirror().status(), NotificationMirror::offText());
    // What stop leaves alone.
    EXPECT_TRUE(store.isExpanded());
    EXPECT_EQ(store.preferences(), p);

    // Nothing scheduled by the store fires later.
    m_time.advance(std::chrono::minutes(1));
    EXPECT_FALSE(store.hud().has_value());

    // A later start runs every step again.
    store.start();
    EXPECT_TRUE(store.system().isRunning());
    EXPECT_TRUE(store.notificationMirror().isEnabled());
}

TEST_F(StoreTest, StopWorksBeforeStartAndMakesTheKeyControllerOnce)
{
    Store &store = makeStore();
    // Stopping a store that was not started has to be harmless. The address taken next is compared
    // after a second stop, which would expose a stop that makes a new key controller each time;
    // references to it held elsewhere would then be left behind.
    store.stop();
    HardwareKeyController *keys = &store.hardwareKeys();
    store.stop();
    EXPECT_EQ(&store.hardwareKeys(), keys);
    EXPECT_EQ(keys->status(), HardwareKeyController::offText());
}

// --- HUD presentation

TEST_F(StoreTest, EachKindStaysForItsOwnDuration)
{
    Preferences p;
    p.hudDuration = 2;
    p.volumeHUDDuration = 1.5;
    p.notificationHUDDuration = 6;
    // The lock kind is shown only with this switch on, and the loop goes through every kind. The
    // three durations differ, so a kind that used the wrong one would disappear too early or too
    // late.
    p.showOnLockScreen = true;
    Store &store = makeStore(p);
    store.start();

    for (const HUDKind kind : HUDKindAllCases) {
        SCOPED_TRACE(toString(kind).toStdString());
        const double seconds = p.duration(kind);
        store.system().onHUD(hud(kind));
        ASSERT_TRUE(store.hud().has_value());
        EXPECT_DOUBLE_EQ(*store.hudRemaining(), seconds);
        // Stops one millisecond before the end and then takes the last step. For a notification of
        // 6 seconds the HUD is still there at 5.999 and gone at exactly 6. The remaining time is
        // compared with a tolerance, since subtracting the times can leave a rounding error.
        m_time.advanceSeconds(seconds - 0.001);
        ASSERT_TRUE(store.hud().has_value());
        EXPECT_NEAR(*store.hudRemaining(), 0.001, 1e-9);
        m_time.advanceSeconds(0.001);
        EXPECT_FALSE(store.hud().has_value());
        EXPECT_FALSE(store.hudRemaining().has_value());
    }
}

TEST_F(StoreTest, ANewHUDReplacesTheOldOneAndRestartsTheTime)
{
    Store &store = makeStore();
    store.start();
    QSignalSpy published(&store, &Store::hudChanged);

    // The first HUD goes up at 0 seconds and the second at 1.5. At 3.0 the first would have
    // expired, yet the second still shows; at 3.5 its own two seconds are over and the screen is
    // empty.
    store.system().onHUD(hud(HUDKind::volume, QStringLiteral("app"), QStringLiteral("first")));
    m_time.advanceSeconds(1.5);
    store.system().onHUD(hud(HUDKind::brightness, QStringLiteral("app"), QStringLiteral("second")));
    m_time.advanceSeconds(1.5);
    // The first HUD's deadline has passed; its task must not clear the second.
    ASSERT_TRUE(store.hud().has_value());
    EXPECT_EQ(store.hud()->title, QStringLiteral("second"));
    m_time.advanceSeconds(0.5);
    EXPECT_FALSE(store.hud().has_value());

    // The very same HUD again is no duplicate: it restarts its time.
    const HUD same = hud(HUDKind::volume);
    // Equal content is not a reason to skip the presentation. Shown at 0 and again at 1.5 seconds,
    // the HUD lasts until 3.5 and not until 2, and the renewed presentation is published once.
    store.system().onHUD(same);
    m_time.advanceSeconds(1.5);
    published.clear();
    store.system().onHUD(same);
    EXPECT_EQ(published.count(), 1);
    m_time.advanceSeconds(1.5);
    EXPECT_EQ(store.hud(), same);
    m_time.advanceSeconds(0.5);
    EXPECT_FALSE(store.hud().has_value());
}

TEST_F(StoreTest, ADisabledKindChangesNothing)
{
    Preferences p;
    p.enableBluetooth = false;
    p.showOnLockScreen = false;
    Store &store = makeStore(p);
    store.start();
    store.system().onHUD(hud(HUDKind::volume));
    // Half of the volume HUD's two seconds pass before the refused ones arrive. If a refusal
    // restarted or cancelled the running time, the remaining second checked below would be
    // different.
    m_time.advanceSeconds(1);
    QSignalSpy published(&store, &Store::hudChanged);

    store.system().onHUD(hud(HUDKind::bluetooth));
    store.system().onHUD(hud(HUDKind::lock));
    // No publication at all means the kind is checked before anything is touched. The bluetooth
    // HUD fails its own switch and the lock HUD fails the lock-screen switch, so both kinds of
    // refusal are covered.
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(store.hud()->kind, HUDKind::volume);
    EXPECT_DOUBLE_EQ(*store.hudRemaining(), 1);
    m_time.advanceSeconds(1);
    EXPECT_FALSE(store.hud().has_value());
}

TEST_F(StoreTest, HapticsAccompanyHUDsButNeverPreviews)
{
    for (const bool haptics : {true, false}) {
        SCOPED_TRACE(haptics);
        m_store.reset();
        // The simulated haptics outlive the store. Without clearing them here, feedback from the
        // first round would be counted in the second, where none is expected.
        m_host.haptics().clear();
        Preferences p;
        p.enableHaptics = haptics;
        Store &store = makeStore(p);
        store.start();
        store.system().onHUD(hud(HUDKind::volume));
        const QList<HapticPattern> &performed = m_host.haptics().performed();
        ASSERT_EQ(performed.size(), haptics ? 1 : 0);
        if (haptics) {
            EXPECT_EQ(performed.first(), HapticPattern::alignment);
        }
        // Cleared once more so that what follows is due to the preview alone. In the round with
        // haptics on, an ordinary HUD has just given feedback, and the preview, although accepted
        // and shown, adds none.
        m_host.haptics().clear();
        ASSERT_FALSE(store.previewHUD(HUDKind::volume).has_value());
        EXPECT_TRUE(m_host.haptics().performed().isEmpty());
        EXPECT_EQ(store.hud()->origin, QStringLiteral("preview"));
    }
}

// --- Previews

TEST_F(StoreTest, PreviewsAreRefusedInThisOrder)
{
    struct Case
    {
        const char *name;
        std::function<void(Store &)> arrange;
        QString refusal;
    };
    const QString unavailable = QStringLiteral("Overlays are unavailable in this session.");
    const QString collapse = QStringLiteral("Collapse the panel before previewing an overlay.");
    const QString disabled = QStringLiteral("Enable this overlay before previewing it.");
    // The earlier rows break later conditions too: focus is off in all of them, and the first two
    // are also expanded. Since they still report an unavailable session, the order is session
    // first, then the expanded panel, then the kind's switch.
    const Case cases[] = {
        {"not started", [](Store &store) { store.expand(); }, unavailable},
        {"session switched away",
         [this](Store &store) {
             store.start();
             store.expand();
             m_host.session().setSession(SessionInfo{false, true, false});
         },
         unavailable},
        {"screen locked",
         [this](Store &store) {
             store.start();
             // Locking comes before expanding because a lock collapses the panel. In the other
             // order the panel would be closed again, and the row would no longer show that the
             // lock outranks the expanded panel.
             m_host.session().setScreenLocked(true);
             store.expand();
         },
         unavailable},
        {"expanded",
         [](Store &store) {
             store.start();
             store.expand();
         },
         collapse},
        {"kind switched off", [](Store &store) { store.start(); }, disabled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        m_host.session().setSession(SessionInfo{true, true, false});
        Preferences p;
        p.enableFocus = false;
        Store &store = makeStore(p);
        c.arrange(store);
        // Lets work that was scheduled by starting or arranging run out before the spy is
        // attached, so that a publication counted below can come from the refused preview alone.
        m_time.advance(1min);
        QSignalSpy published(&store, &Store::hudChanged);
        EXPECT_EQ(store.previewHUD(HUDKind::focus), c.refusal);
        EXPECT_EQ(published.count(), 0);
        EXPECT_FALSE(store.hud().has_value());
    }
}

TEST_F(StoreTest, APreviewGoesThroughTheHUDRules)
{
    Preferences p;
    p.showOnLockScreen = true;
    p.lockHUDDuration = 3;
    Store &store = makeStore(p);
    store.start();
    // A real HUD is on screen when the preview is asked for. The preview replaces it like any
    // other HUD would and then takes the duration of its own kind, 3 seconds for the lock.
    store.system().onHUD(hud(HUDKind::volume));

    ASSERT_EQ(store.previewHUD(HUDKind::lock), std::nullopt);
    ASSERT_TRUE(store.hud().has_value());
    const HUD &shown = *store.hud();
    EXPECT_EQ(shown.kind, HUDKind::lock);
    EXPECT_EQ(shown.title, QStringLiteral("Session preview"));
    // The simulated session reports its lock state, so the system controller has confirmed it.
    EXPECT_EQ(shown.subtitle, QStringLiteral("Preview · unlocked session"));
    EXPECT_EQ(shown.symbol, QStringLiteral("lock.open.fill"));
    // The time stamp comes from the virtual clock. It equals the present moment because no time
    // has been advanced since the preview was made.
    EXPECT_EQ(shown.createdAt, m_time.now());
    EXPECT_DOUBLE_EQ(*store.hudRemaining(), 3);
    m_time.advanceSeconds(3);
    EXPECT_FALSE(store.hud().has_value());
}

TEST_F(StoreTest, PreviewSamplesDescribeTheCurrentReadings)
{
    const QDateTime at = QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    // The default state stands for a system that has not been read: no reading is marked as
    // available. Its samples must say so and leave out the value instead of presenting zeros as if
    // they were measured.
    SystemState unread;
    SystemState read;
    read.volumeAvailable = true;
    read.volume = 0.4;
    read.isMuted = true;
    read.brightnessAvailable = true;
    read.brightness = 0.7;
    read.batteryAvailable = true;
    read.hasBattery = true;
    read.batteryPercent = 85;
    read.isCharging = true;
    read.bluetoothAvailable = true;
    read.bluetoothDevices = {QStringLiteral("Buds"), QStringLiteral("Mouse"), QStringLiteral("Keys")};
    read.focusAvailable = true;
    read.focusEnabled = true;
    read.lockStateKnown = true;
    // Each further state is a copy of the complete one with one or two fields changed, so a
    // different sample can be traced to those fields. The originals must outlive the table,
    // because its rows refer to them.
    SystemState focusOff = read;
    focusOff.focusEnabled = false;
    SystemState noBattery = read;
    noBattery.hasBattery = false;
    // The level is a share of 100 and is kept between 0 and 1: 85 gives 0.85, 140 gives 1.0 and -5
    // gives 0.0. This state is also not charging, which is why its symbol has no bolt.
    SystemState overCharged = read;
    overCharged.batteryPercent = 140;
    overCharged.isCharging = false;
    SystemState underCharged = read;
    underCharged.batteryPercent = -5;

    struct Case
    {
        const char *name;
        HUDKind kind;
        const SystemState &state;
        QString title, symbol, subtitle;
        std::optional<double> value;
    };
    const QString unavailable = QStringLiteral("Preview · reading unavailable");
    // A muted output changes the symbol but not the value, which stays 0.4. The focus and
    // bluetooth samples carry no value at all and put their reading in the subtitle, so no level
    // bar can be drawn from them.
    const Case cases[] = {
        {"volume", HUDKind::volume, read, QStringLiteral("Volume preview"), QStringLiteral("speaker.slash.fill"),
         QStringLiteral("Preview · current output"), 0.4},
        {"volume unread", HUDKind::volume, unread, QStringLiteral("Volume preview"),
         QStringLiteral("speaker.wave.2.fill"), unavailable, std::nullopt},
        {"brightness", HUDKind::brightness, read, QStringLiteral("Display brightness preview"),
         QStringLiteral("sun.max.fill"), QStringLiteral("Preview · current display"), 0.7},
        {"brightness unread", HUDKind::brightness, unread, QStringLiteral("Display brightness preview"),
         QStringLiteral("sun.max.fill"), unavailable, std::nullopt},
        {"battery", HUDKind::battery, read, QStringLiteral("Battery & charging preview"),
         QStringLiteral("battery.100.bolt"), QStringLiteral("Preview · current charge"), 0.85},
        {"no battery", HUDKind::battery, noBattery, QStringLiteral("Battery & charging preview"),
         QStringLiteral("battery.100.bolt"), QStringLiteral("Preview · no battery reading"), std::nullopt},
        {"battery over 100 percent", HUDKind::battery, overCharged, QStringLiteral("Battery & charging preview"),
         QStringLiteral("battery.100percent"), QStringLiteral("Preview · current charge"), 1.0},
        {"battery below 0 percent", HUDKind::battery, underCharged, QStringLiteral("Battery & charging preview"),
         QStringLiteral("battery.100.bolt"), QStringLiteral("Preview · current charge"), 0.0},
        {"bluetooth", HUDKind::bluetooth, read, QStringLiteral("Bluetooth & audio devices preview"),
         QStringLiteral("headphones"), QStringLiteral("Preview · 3 connected"), std::nullopt},
        {"bluetooth unread", HUDKind::bluetooth, unread, QStringLiteral("Bluetooth & audio devices preview"),
         QStringLiteral("headphones"), unavailable, std::nullopt},
        {"focus on", HUDKind::focus, read, QStringLiteral("Do Not Disturb preview"), QStringLiteral("moon.fill"),
         QStringLiteral("Preview · on"), std::nullopt},
        {"focus off", HUDKind::focus, focusOff, QStringLiteral("Do Not Disturb preview"), QStringLiteral("moon.fill"),
         QStringLiteral("Preview · off"), std::nullopt},
        {"focus unread", HUDKind::focus, unread, QStringLiteral("Do Not Disturb preview"), QStringLiteral("moon.fill"),
         unavailable, std::nullopt},
        {"notification", HUDKind::notification, read, QStringLiteral("Notifications preview"),
         QStringLiteral("bell.fill"), QStringLiteral("Preview only · no system notification"), std::nullopt},
        {"lock", HUDKind::lock, read, QStringLiteral("Session preview"), QStringLiteral("lock.open.fill"),
         QStringLiteral("Preview · unlocked session"), std::nullopt},
        {"lock unread", HUDKind::lock, unread, QStringLiteral("Session preview"), QStringLiteral("lock.open.fill"),
         QStringLiteral("Preview · session reading unavailable"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The sample is made by a static function from a kind, a state and a time, so it can be
        // checked with readings the simulated host would be awkward to bring about, and without
        // starting a store.
        const HUD sample = Store::previewSample(c.kind, c.state, at);
        EXPECT_EQ(sample.kind, c.kind);
        EXPECT_EQ(sample.title, c.title);
        EXPECT_EQ(sample.symbol, c.symbol);
        EXPECT_EQ(sample.subtitle, c.subtitle);
        EXPECT_EQ(sample.value, c.value);
        EXPECT_EQ(sample.createdAt, at);
        EXPECT_EQ(sample.origin, QStringLiteral("preview"));
    }
}

// Start and stop call the controllers in a fixed order. Every controller announces its changes,
// so noting which controllers run at each announcement shows the order in which they were
// started or stopped.
TEST_F(StoreTest, StartAndStopCallTheControllersInOrder)
{
    // With the lock state unreported, the mirror stays off at start and no lock change intervenes.
    m_host.session().setSession(SessionInfo{true, true, std::nullopt});
    Preferences p = mirroring();
    p.enableWeather = true;
    p.showLiveWaveform = true;
    p.replaceSystemHUDs = true;
    Store &store = makeStore(p);

    QStringList seen;
    // Writes down the set of running parts, in the fixed order of the calls below. A single entry
    // therefore says nothing about order; the order shows in which name is added or missing from
    // one entry to the next.
    const auto note = [&] {
        QStringList on;
        const auto add = [&on](bool running, const char *name) {
            if (running)
                on.append(QString::fromLatin1(name));
        };
        add(store.media().isRunning(), "media");
        add(store.system().isRunning(), "system");
        add(store.activities().isStarted(), "activities");
        add(store.travel().isRunning(), "travel");
        add(store.weather().isRunning(), "weather");
        add(store.waveform().status() != AudioWaveformController::offText(), "waveform");
        add(store.hardwareKeys().isEnabled(), "keys");
        add(store.notificationMirror().isEnabled(), "mirror");
        add(store.hud().has_value(), "hud");
        const QString state = on.join(u' ');
        // A state equal to the last one is left out, since several announcements can arrive while
        // the same controllers run. Comparing with the last entry alone keeps a state that comes
        // back later visible.
        if (seen.isEmpty() || seen.last() != state)
            seen.append(state);
    };
    QObject::connect(&store.media(), &MediaController::objectWillChange, note);
    QObject::connect(&store.system(), &SystemController::objectWillChange, note);
    QObject::connect(&store.activities(), &ActivityController::objectWillChange, note);
    QObject::connect(&store.weather(), &WeatherController::objectWillChange, note);
    QObject::connect(&store.waveform(), &AudioWaveformController::objectWillChange, note);
    QObject::connect(&store.travel(), &TravelController::objectWillChange, note);
    QObject::connect(&store.hardwareKeys(), &HardwareKeyController::objectWillChange, note);
    QObject::connect(&store.notificationMirror(), &NotificationMirror::objectWillChange, note);
    QObject::connect(&store, &Store::objectWillChange, note);

    // The connections are made before this call, so the announcements during the start are caught.
    // A change in the order of the start steps shows up as a different text below and has to be
    // intended.
    store.start();
    // Media before the system; the calendar privacy pass (which touches the activity controller)
    // before the activity controller starts; then time to leave, weather, waveform and the keys.
    EXPECT_EQ(seen.join(QStringLiteral(" | ")).toStdString(),
              "media system"
              " | media system activities"
              " | media system activities travel"
              " | media system activities travel weather"
              " | media system activities travel weather waveform keys");

    // Confirm the lock state so that the mirror runs, and put a HUD on screen.
    m_host.session().setScreenLocked(false);
    ASSERT_TRUE(store.notificationMirror().isEnabled());
    store.system().onHUD(hud(HUDKind::volume));

    // Noting by hand before the stop records the full set as the first entry, and noting after it
    // records the final one. That last state is empty, which is why the expected text ends with a
    // bare separator.
    seen.clear();
    note();
    store.stop();
    note();
    // Media, system and activities first; then weather, waveform, time to leave and the keys;
    // the mirror is switched off after them, and the HUD goes last.
    EXPECT_EQ(seen.join(QStringLiteral(" | ")).toStdString(),
              "media system activities travel weather waveform keys mirror hud"
              " | travel weather waveform keys mirror hud"
              " | travel waveform keys mirror hud"
              " | keys mirror hud"
              " | mirror hud"
              " | hud"
              " | ");
}

// --- Compact media and the song-change peek

TEST_F(StoreTest, MediaShowsInTheCompactPanelFromTheNextTurnOfTheRunLoop)
{
    Store &store = makeStore();
    // The same snapshot is applied before and after the start. Before it, even a full turn of the
    // run loop makes nothing visible; after it, the turn is the one thing missing between the
    // snapshot and the panel.
    MediaControllerTestAccess::applyRemote(store.media(), track(QStringLiteral("A")), 1.0);
    m_time.runPending();
    // Not started: nothing shows.
    EXPECT_FALSE(store.compactMediaVisible());

    store.start();
    EXPECT_FALSE(store.compactMediaVisible()); // starting the media controller cleared its state
    MediaControllerTestAccess::applyRemote(store.media(), track(QStringLiteral("A")), 1.0);
    EXPECT_FALSE(store.compactMediaVisible());
    m_time.runPending();
    EXPECT_TRUE(store.compactMediaVisible());
    EXPECT_TRUE(store.isCompactActivityVisible(CompactActivity::media));

    // Media that goes away hides at once.
    MediaState gone;
    // A default state describes no media: it is not available. That is different from a paused
    // track, which is still available and can stay visible for a while.
    play(gone);
    EXPECT_FALSE(store.compactMediaVisible());
    EXPECT_FALSE(store.isCompactActivityVisible(CompactActivity::media));
}

TEST_F(StoreTest, PausedMediaHidesAfterTheDelayWhenAsked)
{
    Preferences p;
    // The delay of 30 seconds counts from the moment the pause reaches the store. At 29.999
    // seconds the track still shows, and the last millisecond hides it.
    p.hidePausedMedia = true;
    p.pausedMediaDelay = 30;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    ASSERT_TRUE(store.compactMediaVisible());

    play(track(QStringLiteral("A"), false));
    m_time.advanceSeconds(29.999);
    EXPECT_TRUE(store.compactMediaVisible());
    m_time.advanceSeconds(0.001);
    EXPECT_FALSE(store.compactMediaVisible());

    // Resuming shows it again; resuming within the delay cancels the hide.
    play(track(QStringLiteral("A")));
    EXPECT_TRUE(store.compactMediaVisible());
    // Paused for 20 of the 30 seconds and then resumed. The 60 seconds that follow are longer than
    // any remainder of the delay, so a hide that was left pending would have struck by then.
    play(track(QStringLiteral("A"), false));
    m_time.advanceSeconds(20);
    play(track(QStringLiteral("A")));
    m_time.advanceSeconds(60);
    EXPECT_TRUE(store.compactMediaVisible());

    // Another paused item within the delay starts the delay again.
    play(track(QStringLiteral("A"), false));
    m_time.advanceSeconds(20);
    // B is paused 20 seconds after A. Another 20 seconds later, 40 after A's pause, B is still
    // visible because its own delay has run for 20; with 10 more it reaches 30 and hides.
    play(track(QStringLiteral("B"), false));
    m_time.advanceSeconds(20);
    EXPECT_TRUE(store.compactMediaVisible());
    m_time.advanceSeconds(10);
    EXPECT_FALSE(store.compactMediaVisible());
}

TEST_F(StoreTest, PausedMediaStaysWithoutTheHideSwitch)
{
    // The default preferences leave the hide switch off, so the delay does not come into play
    // however long the pause lasts. One hour is far beyond any delay used in these tests.
    Store &store = makeStore();
    store.start();
    play(track(QStringLiteral("A"), false));
    m_time.advance(std::chrono::hours(1));
    EXPECT_TRUE(store.compactMediaVisible());
}

TEST_F(StoreTest, ANewSongPeeksForItsDurationWhenThePanelIsCollapsed)
{
    Preferences p;
    p.peekOnSongChange = true;
    p.mediaPeekDuration = 3;
    Store &store = makeStore(p);
    store.start();

    // The first song after media became available is no change.
    play(track(QStringLiteral("A")));
    EXPECT_FALSE(store.mediaPeekVisible());

    // The peek needs a song to compare with, which is A here. Its remaining time counts down with
    // the virtual clock, 3 seconds at first and 1 after two seconds, and disappears together with
    // the peek.
    play(track(QStringLiteral("B")));
    EXPECT_TRUE(store.mediaPeekVisible());
    EXPECT_TRUE(store.showsMediaPeek());
    EXPECT_DOUBLE_EQ(*store.mediaPeekRemaining(), 3);
    m_time.advanceSeconds(2);
    EXPECT_DOUBLE_EQ(*store.mediaPeekRemaining(), 1);
    m_time.advanceSeconds(1);
    EXPECT_FALSE(store.mediaPeekVisible());
    EXPECT_FALSE(store.mediaPeekRemaining().has_value());

    // Pausing and resuming the same song is no change.
    play(track(QStringLiteral("B"), false));
    // Between the two calls the title, artist, album and source stay the same and the playing
    // state alone changes. The playing state is not part of what identifies a song, so no peek
    // starts.
    play(track(QStringLiteral("B")));
    EXPECT_FALSE(store.mediaPeekVisible());

    // A HUD ends a running peek.
    play(track(QStringLiteral("C")));
    ASSERT_TRUE(store.mediaPeekVisible());
    // A HUD takes the place the peek was using. The five seconds that follow let that HUD run out,
    // so that it cannot be what suppresses a peek in the next step.
    store.system().onHUD(hud(HUDKind::volume));
    EXPECT_FALSE(store.mediaPeekVisible());
    m_time.advanceSeconds(5);

    // A song change while expanded starts nothing, and collapsing afterwards shows no peek for it.
    store.expand();
    // D becomes the current song while the panel is open. If the change were merely put aside, the
    // collapse below would bring up a late peek for a song the user has already seen.
    play(track(QStringLiteral("D")));
    EXPECT_FALSE(store.mediaPeekVisible());
    store.collapse();
    EXPECT_FALSE(store.showsMediaPeek());

    // A lock change ends the peek and makes the current song the baseline.
    play(track(QStringLiteral("E")));
    ASSERT_TRUE(store.mediaPeekVisible());
    m_host.session().setScreenLocked(true);
    EXPECT_FALSE(store.mediaPeekVisible());
    m_host.session().setScreenLocked(false);
    // E had its peek before the lock. Sending it again after the unlock has to count as the song
    // already known; a comparison that started from nothing or from an older song would peek a
    // second time.
    play(track(QStringLiteral("E")));
    EXPECT_FALSE(store.mediaPeekVisible());
}

TEST_F(StoreTest, ItemIdentifiersDecideWhatCountsAsANewSong)
{
    Preferences p;
    p.peekOnSongChange = true;
    Store &store = makeStore(p);
    store.start();
    MediaState first = track(QStringLiteral("A"));
    first.contentItemIdentifier = QStringLiteral("item-1");
    play(first);

    // The same item under another title is the same song.
    MediaState retitled = first;
    retitled.title = QStringLiteral("A (Remastered)");
    play(retitled);
    EXPECT_FALSE(store.mediaPeekVisible());

    // Without identifiers, the album alone makes a new song.
    MediaState plain = track(QStringLiteral("A"));
    play(plain);
    store.collapse(); // ends whatever peek the identifier change started
    // Title, artist and source stay equal and the album differs. Since these tracks have no
    // identifier, the album is part of the comparison, so the live version of a song counts as
    // another one.
    MediaState otherAlbum = plain;
    otherAlbum.album = QStringLiteral("Live");
    play(otherAlbum);
    EXPECT_TRUE(store.mediaPeekVisible());

    // Another source is a new song even with equal texts.
    store.collapse();
    MediaState elsewhere = otherAlbum;
    elsewhere.sourceBundleIdentifier = QStringLiteral("com.example.other");
    play(elsewhere);
    EXPECT_TRUE(store.mediaPeekVisible());
}

// --- Saving

TEST_F(StoreTest, SavingWritesEveryFieldNormalisedAndAFreshStartReadsTheSame)
{
    Store &store = makeStore();
    QSignalSpy published(&store, &Store::preferencesChanged);
    int layoutRefreshes = 0;
    store.onPreferencesChange = [&] { ++layoutRefreshes; };

    // Three of the values are invalid on purpose: one out of range, one not among the choices and
    // one not in the form of a UUID. The save still succeeds, because such values are corrected
    // and not refused.
    ASSERT_TRUE(saveWith([](Preferences &p) {
        p.enableTimer = true;
        p.notchWidth = 1e6;                       // beyond its range
        p.accent = QStringLiteral("ultraviolet"); // no such choice
        p.selectedDisplayUUID = QStringLiteral("not a uuid");
    }));
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_EQ(layoutRefreshes, 1);

    // The expectation is produced by the same normalize function that the store's result is
    // compared with, so the test does not repeat the limit for the width. The check on 1e6 makes
    // sure that the value really was out of range.
    Preferences expected = Preferences();
    expected.enableTimer = true;
    expected.notchWidth = 1e6;
    expected.normalize();
    ASSERT_NE(expected.notchWidth, 1e6);
    EXPECT_EQ(store.preferences(), expected);
    EXPECT_EQ(store.preferences().accent, Preferences().accent);
    EXPECT_TRUE(store.preferences().selectedDisplayUUID.isEmpty());
    // The field write and the normalisation: one publication each.
    EXPECT_EQ(published.count(), 2);

    const QJsonObject saved = savedObject(preferencesPath());
    // Compares the names of the saved fields with those of a complete default record, so a field
    // left out of the file is noticed. The fixed count of 65 must be raised or lowered when a
    // preference is added or removed.
    EXPECT_EQ(saved.keys(), toJson(Preferences())->keys());
    EXPECT_EQ(saved.size(), 65);
    EXPECT_EQ(savedPreferences(preferencesPath()), expected);

    // The second store reads what the first one wrote. No repair and no backup means that the
    // saved form is already valid, and saving and loading again changes nothing further.
    m_store.reset();
    Store &again = makeStore();
    EXPECT_EQ(again.preferences(), expected);
    EXPECT_FALSE(again.lastError().has_value());
    EXPECT_FALSE(again.needsPreferencesBackup());
}

// A restart resets the controller's state; a plain re-application does not.
TEST_F(StoreTest, OnlyChangedOptionsRestartAControllerAndTheRestIsReappliedOnEverySave)
{
    // Starts with mirroring and the waveform on and a track playing. Each of these holds something
    // that a restart would lose, such as the track or the confirmed lock state, and that is how a
    // restart can be seen from outside.
    Preferences p = mirroring();
    p.showLiveWaveform = true;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    ASSERT_TRUE(store.system().state().lockStateKnown);
    ASSERT_TRUE(store.notificationMirror().isEnabled());
    ASSERT_EQ(store.waveform().status(), AudioWaveformController::accessText());
    int systemResets = 0;
    // A restart puts the system controller back to a default state before it reads again, and that
    // passing state is announced. Counting announcements equal to the default state therefore
    // counts restarts.
    QObject::connect(&store.system(), &SystemController::stateChanged, [&](const SystemState &state) {
        if (state == SystemState())
            ++systemResets;
    });

    // Controllers that drifted from the preferences are put back by a save that changes nothing.
    store.notificationMirror().start(false);
    // Three settings are changed behind the store's back: the mirror is switched off, time to
    // leave is stopped and the details are hidden. The following save changes no preference and
    // still has to bring all three back in line.
    store.travel().stop();
    store.activities().calendarActivity().setCalendarDetailsHidden(true);
    ASSERT_TRUE(store.savePreferences());
    EXPECT_TRUE(store.notificationMirror().isEnabled());
    EXPECT_TRUE(store.travel().isRunning());
    EXPECT_FALSE(store.activities().calendarActivity().calendarDetailsHidden());
    // Nothing restarted: the track is still there and the system kept its reading.
    EXPECT_TRUE(store.media().state().available);
    EXPECT_EQ(systemResets, 0);
    EXPECT_EQ(store.waveform().status(), AudioWaveformController::accessText());

    // Private integrations off: the system controller restarts once, media restarts (its state
    // is read afresh) and mirroring stops, since it needs the lock integration.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enablePrivateAPIs = false; }));
    // One reset and not more, although one switch affects several controllers. Afterwards the lock
    // state is unknown, because without private integrations nothing reports it, and mirroring
    // cannot run on an unknown state.
    EXPECT_EQ(systemResets, 1);
    EXPECT_TRUE(store.system().isRunning());
    EXPECT_FALSE(store.system().state().lockStateKnown);
    EXPECT_TRUE(store.media().isRunning());
    EXPECT_FALSE(store.media().state().available);
    EXPECT_FALSE(store.notificationMirror().isEnabled());

    // Media off stops the media controller and the waveform that needed it.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableMedia = false; }));
    EXPECT_FALSE(store.media().isRunning());
    EXPECT_EQ(store.waveform().status(), AudioWaveformController::offText());

    // Without the playback indicator the waveform switch alone changes nothing.
    ASSERT_TRUE(saveWith([](Preferences &p) {
        p.enableMedia = true;
        p.showPlaybackIndicator = false;
    }));
    // Switches the waveform off and on again while the indicator is off. The waveform must stay
    // off in spite of its own switch, and the count of system restarts is still one, since the
    // private integrations did not change in these saves.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.showLiveWaveform = false; }));
    ASSERT_TRUE(saveWith([](Preferences &p) { p.showLiveWaveform = true; }));
    EXPECT_EQ(store.waveform().status(), AudioWaveformController::offText());
    EXPECT_EQ(systemResets, 1);
}

TEST_F(StoreTest, SavedSwitchesReachWeatherTimeToLeaveAndTheKeyTap)
{
    Store &store = makeStore();
    store.start();
    ASSERT_FALSE(store.weather().isRunning());

    // Weather on without a place: running, but nothing is asked of the service.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableWeather = true; }));
    EXPECT_TRUE(store.weather().isRunning());
    EXPECT_FALSE(store.weather().isLoading());
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableWeather = false; }));
    EXPECT_FALSE(store.weather().isRunning());

    // The calendar switch drives time to leave.
    ASSERT_TRUE(store.travel().isRunning());
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableCalendar = false; }));
    EXPECT_FALSE(store.travel().isRunning());
    EXPECT_FALSE(store.activities().calendarActivity().calendarEnabled());
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableCalendar = true; }));
    EXPECT_TRUE(store.travel().isRunning());
    EXPECT_TRUE(store.activities().calendarActivity().calendarEnabled());

    // The key tap needs both switches; the volume keys follow their HUD switch.
    ASSERT_TRUE(saveWith([](Preferences &p) {
        // With volume HUDs off, the volume keys are left to the desktop while the brightness keys
        // are still taken. The key controller as a whole stays enabled; switching off private
        // integrations is what ends it.
        p.replaceSystemHUDs = true;
        p.enableVolumeHUD = false;
    }));
    EXPECT_FALSE(store.hardwareKeys().volumeEnabled());
    EXPECT_TRUE(store.hardwareKeys().brightnessEnabled());
    EXPECT_TRUE(store.hardwareKeys().isEnabled());
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enablePrivateAPIs = false; }));
    EXPECT_FALSE(store.hardwareKeys().isEnabled());

    // The preferred apps are handed on.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.preferredCalendarApp = QStringLiteral("fantastical"); }));
    EXPECT_EQ(store.activities().calendarActivity().preferredCalendarApp(), QStringLiteral("fantastical"));
}

// A desktop reads its installed applications after the start: the calendar application the user
// chose in an earlier run comes into force once the read has found it, not the default for good.
TEST_F(StoreTest, AChosenCalendarApplicationComesIntoForceOnceTheHostHasReadItsApplications)
{
    // The stored choice carries the .desktop ending, while the installed application is listed
    // below without it. The two have to be recognised as the same application through the path of
    // its desktop file.
    const QString chosen = QStringLiteral("org.example.Agenda.desktop");
    Preferences preferences;
    preferences.preferredCalendarApp = chosen;
    writePreferences(preferences);
    // Making a store and dropping it again sets up the fixture's paths, which the store built by
    // hand needs. That one cannot come from the fixture, because its platform has a different list
    // of applications.
    makeStore();
    m_store.reset();
    ListedApplications listed;
    listed.calendars = QList<InstalledApplication>();
    Platform platform = m_host.platform();
    // The platform is a copy that points to the local list, so the fixture's own host stays as it
    // is. The list is declared before the store and is therefore destroyed after it.
    platform.applications = &listed;
    Store store(platform, m_time, m_time, *m_paths, BundleInfo(m_bundleInfo));
    store.start();
    CalendarActivity &calendar = store.activities().calendarActivity();
    // Not read yet: the default is in force meanwhile.
    EXPECT_EQ(calendar.preferredCalendarApp(), HostChoices::defaultCalendarApplication());

    // The data is completed first and the signal sent afterwards, because the store reads the list
    // in response to the signal. Sent earlier, it would make the store look at the old, empty
    // list.
    listed.calendars = QList<InstalledApplication>{{QStringLiteral("org.example.Agenda"), QStringLiteral("Agenda")}};
    listed.paths.insert(QStringLiteral("org.example.Agenda"),
                        QStringLiteral("/usr/share/applications/org.example.Agenda.desktop"));
    Q_EMIT listed.installedChanged();
    EXPECT_EQ(calendar.preferredCalendarApp(), chosen);

    // Uninstalled again: the default, and the user's choice stays stored.
    listed.calendars = QList<InstalledApplication>();
    listed.paths.clear();
    Q_EMIT listed.installedChanged();
    EXPECT_EQ(calendar.preferredCalendarApp(), HostChoices::defaultCalendarApplication());
    // The application in force and the stored choice are two things. Falling back changes the
    // first and leaves the preference alone, so installing the application again can bring it back
    // without asking the user.
    EXPECT_EQ(store.preferences().preferredCalendarApp, chosen);
}

TEST_F(StoreTest, SwitchingAHUDKindOffRemovesItsHUDAtOnce)
{
    Store &store = makeStore();
    store.start();
    store.system().onHUD(hud(HUDKind::volume));
    ASSERT_TRUE(store.hud().has_value());

    // Another kind switched off leaves it.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableBattery = false; }));
    EXPECT_TRUE(store.hud().has_value());
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableVolumeHUD = false; }));
    EXPECT_FALSE(store.hud().has_value());
    // Its dismissal task is gone too: nothing else changes when its time would have come.
    QSignalSpy hudChanges(&store, &Store::hudChanged);
    // Ten seconds are well past the volume HUD's two. A dismissal still pending would fire in that
    // time and publish another change for a HUD that is already gone.
    m_time.advanceSeconds(10);
    EXPECT_EQ(hudChanges.count(), 0);
}

TEST_F(StoreTest, ASaveBeforeStartTouchesNoControllerButWritesTheFile)
{
    Store &store = makeStore();
    // Three switches that would start or restart controllers in a running store. Before the start
    // they are stored and written, and the controllers stay off until start reads the final
    // values.
    ASSERT_TRUE(saveWith([](Preferences &p) {
        p.enableWeather = true;
        p.showLiveWaveform = true;
        p.enablePrivateAPIs = false;
    }));
    EXPECT_FALSE(store.weather().isRunning());
    EXPECT_FALSE(store.system().isRunning());
    EXPECT_FALSE(store.media().isRunning());
    EXPECT_EQ(store.waveform().status(), AudioWaveformController::offText());
    EXPECT_TRUE(savedPreferences(preferencesPath()).enableWeather);

    // Start applies what was saved.
    store.start();
    EXPECT_TRUE(store.weather().isRunning());
    EXPECT_FALSE(store.system().state().lockStateKnown);
}

TEST_F(StoreTest, AFailedWriteKeepsTheSettingsForTheSessionAndLeavesOnboardingOpen)
{
    Store &store = makeStore();
    store.start();
    // The track marks the first run of the media controller. The failed save restarts that
    // controller and loses the track, which is why another one is played before the second save.
    play(track(QStringLiteral("A")));
    breakDataDirectory();

    // The onboarding's last step.
    EXPECT_FALSE(saveWith([](Preferences &p) {
        p.completedOnboarding = true;
        p.enableTimer = true;
        p.enablePrivateAPIs = false;
    }));
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_TRUE(
        store.lastError()->startsWith(QStringLiteral("Settings apply for this session, but could not be saved: ")))
        << store.lastError()->toStdString();
    // The text with an empty reason is the shortest possible one. Being longer means that the
    // actual cause was added, without tying the test to the wording the system uses for it.
    EXPECT_GT(store.lastError()->size(), Store::saveFailedText(QString()).size());
    // Of the three changes, the completed onboarding is taken back and the other two stay. If it
    // stayed true without being saved, the user would be past the onboarding now and meet it again
    // at the next launch.
    EXPECT_FALSE(store.preferences().completedOnboarding);
    EXPECT_TRUE(store.preferences().enableTimer);
    EXPECT_TRUE(store.enabledTabs().contains(Tab::timer));
    EXPECT_FALSE(store.system().state().lockStateKnown); // applied: restarted without the integration

    // The next save tries again; what was applied is not applied a second time.
    repairDataDirectory();
    // Track B is there to be lost: if the second save restarted media again, its state would be
    // empty afterwards. The changed switch was applied during the failed save already, so what
    // remains is writing the file.
    play(track(QStringLiteral("B")));
    ASSERT_TRUE(store.savePreferences());
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_TRUE(store.media().state().available); // media was not restarted again
    const Preferences saved = savedPreferences(preferencesPath());
    EXPECT_TRUE(saved.enableTimer);
    EXPECT_FALSE(saved.enablePrivateAPIs);
    EXPECT_FALSE(saved.completedOnboarding);

    // Completing onboarding now sticks.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.completedOnboarding = true; }));
    EXPECT_TRUE(savedPreferences(preferencesPath()).completedOnboarding);
}

TEST_F(StoreTest, ADamagedFileIsPreservedOnceBeforeTheFirstSave)
{
    Preferences saved;
    // One field of the wrong type is enough to make a backup pending. The bytes are kept so that
    // the copy can be compared with what was on disk before the store touched it.
    QJsonObject object = *toJson(saved);
    object.insert(QStringLiteral("notchWidth"), QStringLiteral("wide"));
    const QByteArray damaged = QJsonDocument(object).toJson();
    writePreferencesBytes(damaged);
    Store &store = makeStore();
    ASSERT_TRUE(store.needsPreferencesBackup());

    // Launch at login asked for in a development copy: its error, and the copy named as every
    // private file names its copy, in the notices.
    EXPECT_FALSE(saveWith([](Preferences &p) { p.launchAtLogin = true; }));
    QStringList copies = QDir(dataDirectory()).entryList({QStringLiteral("preferences.json.recovery.*")});
    ASSERT_EQ(copies.size(), 1);
    const QString copy = copies.first();
    // The name ends with a UUID in capitals and without braces, so a copy made later does not
    // overwrite an earlier one. The test reads the name from the directory, as it cannot be
    // predicted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^preferences\\.json\\.recovery\\.[0-9A-F]{8}-[0-9A-F]{4}-"
                                                  "[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(copy)
                    .hasMatch())
        << copy.toStdString();
    EXPECT_EQ(store.lastError(), QStringLiteral("Launch at login is available in the release app."));
    EXPECT_EQ(store.lastNotice(), QStringLiteral("The original preferences.json was preserved as ") + copy + u'.');
    // The copy has the damaged file's exact bytes, including the field that could not be used, and
    // is readable by its owner alone. The new preferences.json holds the default width instead.
    EXPECT_EQ(PrivateFiles::readFile(dataDirectory() + u'/' + copy), damaged);
    EXPECT_EQ(PrivateFiles::modeOf(dataDirectory() + u'/' + copy), mode_t(0600));
    EXPECT_FALSE(store.needsPreferencesBackup());
    EXPECT_EQ(savedPreferences(preferencesPath()).notchWidth, Preferences().notchWidth);

    // A clean save afterwards: no second copy, nothing to report.
    EXPECT_TRUE(store.savePreferences());
    EXPECT_FALSE(store.lastError().has_value());
    EXPECT_FALSE(store.lastNotice().has_value());
    copies = QDir(dataDirectory()).entryList({QStringLiteral("preferences.json.recovery.*")});
    EXPECT_EQ(copies.size(), 1);
}

TEST_F(StoreTest, LaunchAtLoginFollowsTheSaveInAReleaseLaunch)
{
    struct Case
    {
        const char *name;
        LoginItemStatus before;
        bool wanted;
        std::optional<QString> failure;
        bool result;
        bool launchAtLogin;
        QString status;
        int registers, unregisters;
    };
    // The two refused rows show that the result follows the system and not the wish: registration
    // was tried once and failed, so the preference ends where the system is. A registration
    // awaiting approval is not repeated, hence no calls in that row.
    const Case cases[] = {
        {"register", LoginItemStatus::notRegistered, true, std::nullopt, true, true, QStringLiteral("Enabled"), 1, 0},
        {"register refused", LoginItemStatus::notRegistered, true, QStringLiteral("Operation not permitted."), false,
         false, QStringLiteral("Disabled"), 1, 0},
        {"awaiting approval", LoginItemStatus::requiresApproval, true, std::nullopt, true, true,
         QStringLiteral("Needs approval in the desktop's autostart settings"), 0, 0},
        {"unregister", LoginItemStatus::enabled, false, std::nullopt, true, false, QStringLiteral("Disabled"), 0, 1},
        {"unregister refused", LoginItemStatus::enabled, false, QStringLiteral("Operation not permitted."), false, true,
         QStringLiteral("Enabled"), 0, 1},
        {"not found, not wanted", LoginItemStatus::notFound, false, std::nullopt, true, false,
         QStringLiteral("App registration is unavailable"), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        if (m_paths) // each case starts without a saved file
            QDir(m_paths->dataDirectory()).removeRecursively();
        // The same failure is set for registering and unregistering. The wanted value decides
        // which of the two is called, so a row needs no more than one text for either direction.
        m_host.launchAtLogin().setStatus(c.before);
        m_host.launchAtLogin().setRegisterFailure(c.failure);
        m_host.launchAtLogin().setUnregisterFailure(c.failure);
        // The counters belong to the simulated host and go on counting from case to case. Taking
        // their values beforehand makes the comparison about the calls of this case alone.
        const int registers = m_host.launchAtLogin().registerCount();
        const int unregisters = m_host.launchAtLogin().unregisterCount();
        Store &store = makeReleaseStore();

        // The onboarding is completed in the same save as the change of launch at login. That lets
        // each row also show that a refused registration keeps the onboarding open, as a failed
        // write does.
        const bool result = saveWith([&](Preferences &p) {
            p.launchAtLogin = c.wanted;
            p.completedOnboarding = true;
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(store.preferences().launchAtLogin, c.launchAtLogin);
        EXPECT_EQ(store.loginItemStatus(), c.status);
        EXPECT_EQ(m_host.launchAtLogin().registerCount() - registers, c.registers);
        EXPECT_EQ(m_host.launchAtLogin().unregisterCount() - unregisters, c.unregisters);
        if (c.failure)
            EXPECT_EQ(store.lastError(), QStringLiteral("Launch at login could not be changed: ") + *c.failure);
        else
            EXPECT_FALSE(store.lastError().has_value());
        // The file is written either way, with what the system really does; an onboarding that
        // ended with a failed save stays open.
        const Preferences saved = savedPreferences(m_paths->dataDirectory() + QStringLiteral("/preferences.json"));
        EXPECT_EQ(saved.launchAtLogin, c.launchAtLogin);
        EXPECT_EQ(saved.completedOnboarding, c.result);
        EXPECT_EQ(store.preferences().completedOnboarding, c.result);
    }
}

TEST_F(StoreTest, ADevelopmentLaunchTurnsLaunchAtLoginBackOffAndSaysWhy)
{
    // A store made without a release bundle counts as a development launch. The wish is turned
    // back in memory and in the file, and the zero registrations show that it was refused before
    // the system was asked.
    Store &store = makeStore();
    EXPECT_FALSE(saveWith([](Preferences &p) { p.launchAtLogin = true; }));
    EXPECT_EQ(store.lastError(), QStringLiteral("Launch at login is available in the release app."));
    EXPECT_FALSE(store.preferences().launchAtLogin);
    EXPECT_EQ(store.loginItemStatus(), QStringLiteral("Unavailable in development builds"));
    EXPECT_FALSE(savedPreferences(preferencesPath()).launchAtLogin);
    EXPECT_EQ(m_host.launchAtLogin().registerCount(), 0);

    // Not asked for: the save succeeds.
    EXPECT_TRUE(store.savePreferences());
    EXPECT_FALSE(store.lastError().has_value());
}

TEST_F(StoreTest, ResetReturnsEveryFieldToItsDefaultButKeepsOnboardingDone)
{
    Preferences p;
    p.completedOnboarding = true;
    p.enableTimer = true;
    p.notchWidth = 240;
    p.accent = QStringLiteral("rose");
    p.expandedLayout = QStringLiteral("calendar");
    Store &store = makeStore(p);
    store.start();

    // The completed onboarding is the one exception from the defaults, because a reset of the
    // settings is not meant to send the user through the introduction again. The selected tab also
    // leaves the calendar, since the layout went back to its default.
    EXPECT_TRUE(store.resetPreferences());
    Preferences expected;
    expected.completedOnboarding = true;
    EXPECT_EQ(store.preferences(), expected);
    EXPECT_EQ(savedPreferences(preferencesPath()), expected);
    EXPECT_EQ(store.selectedTab(), Tab::media); // the layout's default again

    // The result is the save's.
    breakDataDirectory();
    // The reset fails because nothing can be written, but the onboarding stays completed. It had
    // been completed and saved before, unlike an onboarding that ends in the failing save itself.
    EXPECT_FALSE(store.resetPreferences());
    EXPECT_TRUE(store.preferences().completedOnboarding);
}

// --- Tabs and expansion

TEST_F(StoreTest, EveryCombinationOfSwitchesGivesItsTabsAndOnlyThoseCanBeSelected)
{
    Store &store = makeStore();
    // The position in this array matches the bit in the mask below: media is bit 0, calendar 1,
    // files 2 and timer 3. It is also the order in which the store has to list its tabs, so the
    // array must not be sorted differently.
    const Tab all[] = {Tab::media, Tab::calendar, Tab::files, Tab::timer};
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        // A mask of 6 has bits 1 and 2 set, so calendar and files are on and the others off. The
        // conversion to bool turns any set bit into true, also the values 2, 4 and 8.
        ASSERT_TRUE(saveWith([&](Preferences &p) {
            p.enableMedia = mask & 1;
            p.enableCalendar = mask & 2;
            p.enableFileTray = mask & 4;
            p.enableTimer = mask & 8;
        }));
        QList<Tab> expected;
        for (int i = 0; i < 4; ++i) {
            if (mask & (1 << i))
                expected.append(all[i]);
        }
        EXPECT_EQ(store.enabledTabs(), expected);
        // The save left an enabled tab selected, or the default with nothing enabled.
        if (expected.isEmpty()) {
            EXPECT_EQ(store.selectedTab(), Tab::media);
            EXPECT_FALSE(store.visibleTab().has_value());
        } else {
            EXPECT_TRUE(expected.contains(store.selectedTab()));
            EXPECT_EQ(store.visibleTab(), store.selectedTab());
        }
        for (const Tab tab : all) {
            // A tab that is off leaves the selection where it was and makes selectTab return
            // false. The previous tab is read again in each round, because a successful selection
            // moves it on for the next.
            const Tab before = store.selectedTab();
            const bool enabled = expected.contains(tab);
            EXPECT_EQ(store.selectTab(tab, false), enabled);
            EXPECT_EQ(store.selectedTab(), enabled ? tab : before);
            EXPECT_FALSE(store.isExpanded());
        }
    }
}

TEST_F(StoreTest, TheVisibleTabFallsBackToTheLayoutDefaultThenTheFirstEnabledTab)
{
    struct Case
    {
        const char *name;
        QString layout;
        Tab selected;
        bool media, calendar, files, timer; // switched before the save repairs the selection
        std::optional<Tab> visible;
    };
    // In the row with the calendar layout and the calendar off, the selected timer is off, the
    // layout's calendar is off too, and files is the first tab left. In the duo row the timer is
    // off and the layout's default, media, can be used.
    const Case cases[] = {
        {"selected still on", QStringLiteral("media"), Tab::files, true, true, true, false, Tab::files},
        {"media off: first enabled", QStringLiteral("media"), Tab::media, false, false, true, true, Tab::files},
        {"calendar layout", QStringLiteral("calendar"), Tab::files, true, true, false, true, Tab::calendar},
        {"duo layout", QStringLiteral("duo"), Tab::timer, true, true, true, false, Tab::media},
        {"calendar layout, calendar off", QStringLiteral("calendar"), Tab::timer, false, false, true, false,
         Tab::files},
        {"nothing on", QStringLiteral("media"), Tab::timer, false, false, false, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        // The store starts with the four tabs switched on, so that any of them can be selected
        // first. The row's own switches are written afterwards and take the selected tab away
        // where the row wants it.
        Preferences p;
        p.expandedLayout = c.layout;
        p.enableFileTray = true;
        p.enableTimer = true;
        Store &store = makeStore(p);
        ASSERT_TRUE(store.selectTab(c.selected, false));

        // A settings control has written the switches but not saved yet.
        p.enableMedia = c.media;
        p.enableCalendar = c.calendar;
        p.enableFileTray = c.files;
        p.enableTimer = c.timer;
        store.setPreferences(p);
        // visibleTab works out the fallback from the current switches when it is asked. The panel
        // thus shows a usable tab even in the time between a change of a switch and the save that
        // corrects the stored selection.
        EXPECT_EQ(store.visibleTab(), c.visible);
        // The save repairs the selection to the same tab.
        ASSERT_TRUE(store.savePreferences());
        EXPECT_EQ(store.visibleTab(), c.visible);
        EXPECT_EQ(store.selectedTab(), c.visible.value_or(Tab::media));
    }
}

TEST_F(StoreTest, ANewLayoutMovesTheSelectionToItsDefaultTab)
{
    Preferences p;
    p.enableFileTray = true;
    Store &store = makeStore(p);
    // Files is the default tab of neither layout used here. Whether the selection stays or moves
    // can therefore be told apart from a selection that merely happens to match the layout.
    ASSERT_TRUE(store.selectTab(Tab::files, false));

    // Another setting leaves the user's tab alone; a new layout does not.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.accent = QStringLiteral("rose"); }));
    EXPECT_EQ(store.selectedTab(), Tab::files);
    ASSERT_TRUE(saveWith([](Preferences &p) { p.expandedLayout = QStringLiteral("calendar"); }));
    EXPECT_EQ(store.selectedTab(), Tab::calendar);
}

TEST_F(StoreTest, SelectingExpandingAndTogglingEndTheSongChangePeek)
{
    Preferences p;
    p.peekOnSongChange = true;
    p.enableFileTray = true;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    QSignalSpy tabs(&store, &Store::selectedTabChanged);
    QSignalSpy expansions(&store, &Store::isExpandedChanged);

    // Selecting the tab already selected publishes nothing.
    EXPECT_TRUE(store.selectTab(Tab::media, false));
    EXPECT_EQ(tabs.count(), 0);

    // Selecting without expanding leaves a peek running; with expanding it ends it.
    play(track(QStringLiteral("B")));
    ASSERT_TRUE(store.mediaPeekVisible());
    // Selecting a tab in the closed panel is not seen by the user, so it has no reason to end the
    // peek. The selection still changes and is published, which makes two tab changes together
    // with the step back to media.
    EXPECT_TRUE(store.selectTab(Tab::files, false));
    EXPECT_TRUE(store.mediaPeekVisible());
    EXPECT_TRUE(store.selectTab(Tab::media, true));
    EXPECT_FALSE(store.mediaPeekVisible());
    EXPECT_TRUE(store.isExpanded());
    EXPECT_EQ(tabs.count(), 2);

    // Toggling twice comes back to where it started; each toggle is announced.
    store.collapse();
    play(track(QStringLiteral("C")));
    ASSERT_TRUE(store.mediaPeekVisible());
    // Expanding and collapsing in the earlier steps were published too. Clearing the spy leaves
    // the two toggles as the changes that are counted.
    expansions.clear();
    store.toggleExpanded();
    EXPECT_TRUE(store.isExpanded());
    EXPECT_FALSE(store.mediaPeekVisible());
    store.toggleExpanded();
    EXPECT_FALSE(store.isExpanded());
    EXPECT_EQ(expansions.count(), 2);
    // The track that changed while the peek was ended is the baseline: no peek afterwards.
    EXPECT_FALSE(store.showsMediaPeek());
}

TEST_F(StoreTest, OpeningSettingsMarksThemVisibleThenAsksForTheWindow)
{
    Store &store = makeStore();
    bool visibleWhenAsked = false;
    int opened = 0;
    store.onOpenSettings = [&] {
        // Reads the flag inside the callback, at the moment the window is asked for. A check after
        // openSettings has returned could not tell whether the flag was set before or after the
        // call.
        visibleWhenAsked = store.settingsVisible();
        ++opened;
    };
    store.openSettings();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(visibleWhenAsked);
    EXPECT_TRUE(store.settingsVisible());

    // Without a window to ask for, the request is still recorded.
    store.setSettingsVisible(false);
    // An unset callback must be tolerated, since calling an empty std::function would throw. The
    // visible flag does not depend on the window being opened.
    store.onOpenSettings = nullptr;
    store.openSettings();
    EXPECT_TRUE(store.settingsVisible());
}

// --- Displays

namespace {
// Written in capitals, the form in which the store keeps a chosen display. The first two belong to
// screens the tests set up, while the third is given to no screen and stands for a display that
// has been unplugged.
const QString BuiltInUUID = QStringLiteral("0F4B0E62-86C1-4F6E-9A5B-8E6E2D1C3A01");
const QString StudioUUID = QStringLiteral("5C2D9A13-7B4E-4B1F-8D2A-3E9F6C0B4D22");
const QString GoneUUID = QStringLiteral("9A8B7C6D-5E4F-4321-8765-0FEDCBA98765");
} // namespace

TEST_F(StoreTest, ChoosingADisplayModeStoresItAndSaves)
{
    m_host.displays().setScreens({display(1, BuiltInUUID, QStringLiteral("Built-in Retina Display"), true),
                                  display(2, StudioUUID, QStringLiteral("Studio Display"))},
                                 2);
    Preferences p;
    p.selectedDisplayUUID = StudioUUID;
    Store &store = makeStore(p);
    // What the notch panels do on every layout pass.
    store.onPreferencesChange = [&] {
        store.updateDisplaySelection(PanelScreenChoice::resolve(store.preferences(), m_host.displays()).state);
    };

    struct Step
    {
        QString choice;
        bool all, builtIn;
        QString uuid;
        QString mode;
        QString status;
    };
    // The steps run on one store, one after the other, so each starts from the result of the one
    // before. The first "all" finds the saved display and keeps it; "main" then clears it, and so
    // the second "all" ends with no display stored.
    const Step steps[] = {
        // "all" keeps the saved display for later.
        {QStringLiteral("all"), true, true, StudioUUID, QStringLiteral("all"),
         QStringLiteral("Showing on all 2 available displays.")},
        {QStringLiteral("main"), false, false, QString(), QStringLiteral("main"),
         QStringLiteral("Using the main display.")},
        {QStringLiteral("builtIn"), false, true, QString(), QStringLiteral("builtIn"),
         QStringLiteral("Using the built-in display.")},
        {QStringLiteral("all"), true, true, QString(), QStringLiteral("all"),
         QStringLiteral("Showing on all 2 available displays.")},
        // A UUID in any letter case, stored in upper case; it ends "all".
        {StudioUUID.toLower(), false, true, StudioUUID, QStringLiteral("selected"),
         QStringLiteral("Using Studio Display.")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.choice.toStdString());
        EXPECT_EQ(store.chooseDisplay(step.choice), std::nullopt);
        EXPECT_FALSE(store.lastError().has_value());
        EXPECT_EQ(store.preferences().showOnAllDisplays, step.all);
        EXPECT_EQ(store.preferences().preferBuiltInDisplay, step.builtIn);
        EXPECT_EQ(store.preferences().selectedDisplayUUID, step.uuid);
        // Compares the file with the store after each step, so a choice that took effect on screen
        // but was not written would be noticed at the step that caused it.
        EXPECT_EQ(savedPreferences(preferencesPath()), store.preferences());
        EXPECT_EQ(store.displaySelection().mode, step.mode);
        EXPECT_EQ(store.displaySelection().status, step.status);
    }
}

TEST_F(StoreTest, ARefusedDisplayChoiceSaysWhyAndChangesNoPreference)
{
    // Two of the three screens report the same UUID, as can happen with identical monitors. A
    // choice by that UUID would have to guess between them, so it is refused as unavailable.
    m_host.displays().setScreens({display(1, BuiltInUUID, QStringLiteral("Built-in Retina Display"), true),
                                  display(2, StudioUUID, QStringLiteral("Studio Display")),
                                  display(3, StudioUUID, QStringLiteral("Studio Display (2)"))},
                                 1);
    Store &store = makeStore();
    // Saves once before the refusals so that there is a file to compare with. Its bytes must be
    // the same after each refused choice, which rules out a save that writes the old values again.
    ASSERT_TRUE(store.savePreferences());
    const Preferences before = store.preferences();
    const QByteArray file = PrivateFiles::readFile(preferencesPath());
    const QString invalid = QStringLiteral("Choose a display mode or an available display.");
    const QString unavailable = QStringLiteral(
        "The selected display is no longer available. Choose an available display or a display mode.");

    struct Case
    {
        QString choice;
        DisplayError error;
        QString text;
        bool resolves; // the UUID path shows the displays as they are now
    };
    // The modes have to be written exactly, so other capitals are an invalid choice, and so is a
    // UUID in braces. A well-formed UUID without a matching display gets a different error, since
    // it may have been right a moment ago.
    const Case cases[] = {
        {QStringLiteral("Main"), DisplayError::invalidChoice(), invalid, false},
        {QStringLiteral("ALL"), DisplayError::invalidChoice(), invalid, false},
        {QStringLiteral("{") + BuiltInUUID + u'}', DisplayError::invalidChoice(), invalid, false},
        {QString(), DisplayError::invalidChoice(), invalid, false},
        {GoneUUID, DisplayError::unavailable(), unavailable, true},
        // Two displays share this UUID: neither can be told apart by it.
        {StudioUUID, DisplayError::unavailable(), unavailable, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        // An empty selection is put in before each choice, so its list of displays shows what the
        // choice did. A refused UUID fills it with the 3 current displays; an invalid choice ends
        // earlier and leaves 0.
        store.updateDisplaySelection(DisplaySelection());
        EXPECT_EQ(store.chooseDisplay(c.choice), c.error);
        EXPECT_EQ(c.error.errorDescription(), c.text);
        EXPECT_EQ(store.lastError(), c.text);
        EXPECT_EQ(store.preferences(), before);
        EXPECT_EQ(PrivateFiles::readFile(preferencesPath()), file);
        EXPECT_EQ(store.displaySelection().available.size(), c.resolves ? 3 : 0);
    }

    // The built-in display is selectable by its UUID.
    EXPECT_EQ(store.chooseDisplay(BuiltInUUID), std::nullopt);
    EXPECT_EQ(store.preferences().selectedDisplayUUID, BuiltInUUID);
}

TEST_F(StoreTest, ADisplayChoiceThatCannotBeSavedStaysForTheSession)
{
    m_host.displays().setScreens({display(1, BuiltInUUID, QStringLiteral("Built-in Retina Display"), true)}, 1);
    Store &store = makeStore();
    breakDataDirectory();
    // The choice itself is valid and takes effect for the session: the built-in display is no
    // longer preferred. The error is about the save alone and carries the same text as lastError,
    // so both places tell the user the same thing.
    const std::optional<DisplayError> error = store.chooseDisplay(QStringLiteral("main"));
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, DisplayError::Kind::saveFailed);
    ASSERT_TRUE(store.lastError().has_value());
    EXPECT_EQ(error->errorDescription(), *store.lastError());
    EXPECT_TRUE(error->message.startsWith(QStringLiteral("Settings apply for this session, but could not be saved: ")));
    EXPECT_FALSE(store.preferences().preferBuiltInDisplay);
}

TEST_F(StoreTest, TheDisplaySelectionFollowsTheScreensAndIsPublishedOnlyWhenItChanges)
{
    m_host.displays().setScreens({display(1, BuiltInUUID, QStringLiteral("Built-in Retina Display"), true),
                                  display(2, StudioUUID, QStringLiteral("Studio Display"))},
                                 2);
    // The screens were set before the store existed, so no change notice has reached it. The
    // selection therefore still has its initial text, although the displays could already be read.
    Store &store = makeStore();
    // Nothing is known before the first layout or screen change.
    EXPECT_EQ(store.displaySelection(), DisplaySelection());
    EXPECT_EQ(store.displaySelection().status, QStringLiteral("Waiting for display information."));
    QSignalSpy published(&store, &Store::displaySelectionChanged);

    // The lid closes: the built-in display goes and the main one stands in.
    m_host.displays().setScreens({display(2, StudioUUID, QStringLiteral("Studio Display"))}, 2);
    // The preference for the built-in display is kept and the selection is marked as a fallback.
    // That is what lets the built-in display take over again when it returns, without a new choice
    // by the user.
    ASSERT_EQ(published.count(), 1);
    EXPECT_EQ(store.displaySelection().mode, QStringLiteral("builtIn"));
    EXPECT_TRUE(store.displaySelection().isFallback);
    EXPECT_EQ(store.displaySelection().selectedDisplayIDs, QList<quint32>{2});
    EXPECT_EQ(store.displaySelection().status,
              QStringLiteral("No built-in display is available. Using Studio Display."));

    // The same outcome again is no news.
    const DisplaySelection same = store.displaySelection();
    // An unchanged selection arrives often, since each layout pass hands one over. Publishing it
    // again could start another layout pass, so the comparison before the signal also keeps the
    // two from feeding each other.
    store.updateDisplaySelection(same);
    EXPECT_EQ(published.count(), 1);

    // It comes back.
    m_host.displays().setScreens({display(1, BuiltInUUID, QStringLiteral("Built-in Retina Display"), true),
                                  display(2, StudioUUID, QStringLiteral("Studio Display"))},
                                 2);
    EXPECT_EQ(published.count(), 2);
    EXPECT_FALSE(store.displaySelection().isFallback);
    EXPECT_EQ(store.displaySelection().selectedDisplayIDs, QList<quint32>{1});
}

// --- The compact activity

namespace {
// A fixed run, so that repeated calls of runTimer describe the same timer. A dismissal belongs to
// the run, and a new UUID would count as another timer that has not been dismissed.
const QUuid TimerRun = QUuid::fromString(QStringLiteral("6A1F0C2E-3B4D-4E5F-8A9B-0C1D2E3F4A5B"));
// Tokens are UUIDs in capitals without braces. The expression is anchored at both ends, so extra
// characters around a UUID do not match.
const QRegularExpression TokenForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
} // namespace

TEST_F(StoreTest, TheCompactActivityIsChosenInItsOrder)
{
    using A = CompactActivity;
    struct Case
    {
        const char *name;
        QString preferred;
        bool media;
        double timer; // seconds left; 0 for none
        bool event;
        bool timerSwitch;
        A shown;
        QList<A> available;
    };
    // The preferred activity wins if it is there, and otherwise the order is media, timer,
    // calendar. In "a finished timer" the timer is preferred but has 0 seconds left, so media is
    // shown. The list of available ones keeps its own order whatever is preferred.
    const Case cases[] = {
        {"automatic: media first",
         QStringLiteral("automatic"),
         true,
         60,
         true,
         true,
         A::media,
         {A::media, A::timer, A::calendar}},
        {"the preferred timer", QStringLiteral("timer"), true, 60, false, true, A::timer, {A::media, A::timer}},
        {"a finished timer", QStringLiteral("timer"), true, 0, false, true, A::media, {A::media}},
        {"the preferred calendar",
         QStringLiteral("calendar"),
         true,
         60,
         true,
         true,
         A::calendar,
         {A::media, A::timer, A::calendar}},
        {"timer before calendar", QStringLiteral("automatic"), false, 60, true, true, A::timer, {A::timer, A::calendar}},
        {"calendar alone", QStringLiteral("media"), false, 0, true, true, A::calendar, {A::calendar}},
        {"timer switched off", QStringLiteral("timer"), false, 60, false, false, A::clock, {}},
        {"the clock is never chosen over an activity",
         QStringLiteral("clock"),
         true,
         0,
         false,
         true,
         A::media,
         {A::media}},
        {"nothing: the clock", QStringLiteral("automatic"), false, 0, false, true, A::clock, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        Preferences p;
        p.compactActivity = c.preferred;
        p.enableTimer = c.timerSwitch;
        Store &store = makeStore(p);
        store.start();
        if (c.media)
            play(track(QStringLiteral("A")));
        // Sets the timer in each row, also with 0 seconds, so that a finished timer is tested as a
        // state that was delivered and not just as a timer nobody ever started.
        runTimer(TimerRun, c.timer);
        if (c.event)
            showEvent(QStringLiteral("event-1"), m_time.now().addSecs(60));

        EXPECT_EQ(store.compactActivity(), c.shown);
        EXPECT_EQ(store.availableCompactActivities(), c.available);
        EXPECT_TRUE(store.dismissedCompactActivities().isEmpty());
    }
}

TEST_F(StoreTest, DismissAndRestoreTakeOneUseTokens)
{
    Preferences p;
    p.enableTimer = true;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    runTimer(TimerRun);
    QSignalSpy published(&store, &Store::compactDismissalsChanged);

    // The same item keeps its token.
    ASSERT_EQ(store.compactDismissActivity(), CompactActivity::media);
    const std::optional<QString> dismissToken = store.compactDismissTarget();
    ASSERT_TRUE(dismissToken.has_value());
    EXPECT_TRUE(TokenForm.match(*dismissToken).hasMatch()) << dismissToken->toStdString();
    // Asking twice gives the same token. A view that reads the target again while the user is
    // about to press the button must not make the token it already handed out useless.
    EXPECT_EQ(store.compactDismissTarget(), dismissToken);
    EXPECT_FALSE(store.compactRestoreTarget().has_value());

    // The token has to match exactly: the same UUID in small letters is refused, and so is an
    // empty text. Neither attempt changes or publishes anything, and the real token still works
    // afterwards.
    EXPECT_FALSE(store.dismissCompactActivity(dismissToken->toLower()));
    EXPECT_FALSE(store.dismissCompactActivity(QString()));
    EXPECT_EQ(published.count(), 0);
    EXPECT_TRUE(store.dismissCompactActivity(*dismissToken));
    EXPECT_EQ(published.count(), 1);
    EXPECT_FALSE(store.isCompactActivityVisible(CompactActivity::media));
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);
    EXPECT_EQ(store.dismissedCompactActivities(), QList<CompactActivity>{CompactActivity::media});
    // Used once: the timer now has a token of its own.
    EXPECT_FALSE(store.dismissCompactActivity(*dismissToken));
    EXPECT_EQ(store.compactDismissActivity(), CompactActivity::timer);
    EXPECT_NE(store.compactDismissTarget(), dismissToken);

    // The restore token is another UUID, and it works while the panel is expanded.
    ASSERT_EQ(store.compactRestoreActivity(), CompactActivity::media);
    const std::optional<QString> restoreToken = store.compactRestoreTarget();
    ASSERT_TRUE(restoreToken.has_value());
    EXPECT_TRUE(TokenForm.match(*restoreToken).hasMatch());
    EXPECT_NE(restoreToken, dismissToken);
    EXPECT_FALSE(store.restoreCompactActivity(*dismissToken));
    store.expand();
    // The expanded panel shows no compact activity, so there is nothing to dismiss. What was
    // dismissed earlier can still be restored from there, with the token that was read before the
    // panel opened.
    EXPECT_FALSE(store.compactDismissActivity().has_value());
    EXPECT_FALSE(store.compactDismissTarget().has_value());
    EXPECT_EQ(store.compactRestoreTarget(), restoreToken);

    EXPECT_TRUE(store.restoreCompactActivity(*restoreToken));
    // Restoring closes the panel, because the restored track is shown in the compact form. The
    // dismissal is deleted with it, so the token has no further use.
    EXPECT_FALSE(store.isExpanded());
    EXPECT_EQ(store.compactActivity(), CompactActivity::media);
    EXPECT_TRUE(store.compactDismissals().isEmpty());
    EXPECT_FALSE(store.restoreCompactActivity(*restoreToken));

    // Dismissing again hands out a fresh token; stop forgets every dismissal.
    const std::optional<QString> again = store.compactDismissTarget();
    ASSERT_TRUE(again.has_value());
    EXPECT_NE(again, dismissToken);
    // One more dismissal is made so that stop finds something to forget. Without it the empty list
    // checked afterwards would be left over from the restore above.
    ASSERT_TRUE(store.dismissCompactActivity(*again));
    store.stop();
    EXPECT_TRUE(store.compactDismissals().isEmpty());
    EXPECT_FALSE(store.compactDismissTarget().has_value());
}

TEST_F(StoreTest, ADismissalHidesOnlyTheItemItWasMadeFor)
{
    Store &store = makeStore();
    store.start();
    play(track(QStringLiteral("Caf\u00e9")));
    const QString staleToken = *store.compactDismissTarget();
    ASSERT_TRUE(store.dismissCompactActivity(staleToken));
    EXPECT_EQ(store.compactActivity(), CompactActivity::clock);

    // The same title sent decomposed is the same track.
    play(track(QStringLiteral("Cafe\u0301")));
    EXPECT_FALSE(store.isCompactActivityVisible(CompactActivity::media));

    // The next track shows; a token read for the old one is refused.
    play(track(QStringLiteral("B")));
    EXPECT_EQ(store.compactActivity(), CompactActivity::media);
    EXPECT_TRUE(store.dismissedCompactActivities().isEmpty());
    EXPECT_FALSE(store.compactRestoreActivity().has_value());
    // The token is read while B is current and used when C is. It has to be refused: the user saw
    // B when the button was offered, and C would disappear instead.
    const QString tokenForB = *store.compactDismissTarget();
    play(track(QStringLiteral("C")));
    EXPECT_FALSE(store.dismissCompactActivity(tokenForB));
    EXPECT_TRUE(store.isCompactActivityVisible(CompactActivity::media));

    // The dismissed track coming back is hidden again.
    play(track(QStringLiteral("Caf\u00e9")));
    EXPECT_FALSE(store.isCompactActivityVisible(CompactActivity::media));
    EXPECT_EQ(store.compactRestoreActivity(), CompactActivity::media);

    // Without an item identifier the album alone makes another item.
    MediaState live = track(QStringLiteral("Caf\u00e9"));
    live.album = QStringLiteral("Live");
    play(live);
    EXPECT_TRUE(store.isCompactActivityVisible(CompactActivity::media));
}

TEST_F(StoreTest, NoTokenIsHandedOutWhileAHUDShowsOrTheScreenIsLocked)
{
    Store &store = makeStore();
    store.start();
    play(track(QStringLiteral("A")));
    const QString dismissToken = *store.compactDismissTarget();
    ASSERT_TRUE(store.dismissCompactActivity(dismissToken));
    // Playing B and then A again brings back the dismissed track, which is what makes a restore
    // token available. B is played once more so that a dismiss token can be held at the same time.
    play(track(QStringLiteral("B")));
    play(track(QStringLiteral("A"))); // dismissed again, so there is something to restore
    const QString restoreToken = *store.compactRestoreTarget();
    play(track(QStringLiteral("B")));
    const QString tokenForB = *store.compactDismissTarget();

    const auto noTokens = [&] {
        EXPECT_FALSE(store.compactDismissActivity().has_value());
        EXPECT_FALSE(store.compactDismissTarget().has_value());
        EXPECT_FALSE(store.compactRestoreActivity().has_value());
        EXPECT_FALSE(store.compactRestoreTarget().has_value());
    };

    // A previewed HUD.
    ASSERT_EQ(store.previewHUD(HUDKind::volume), std::nullopt);
    noTokens();
    EXPECT_FALSE(store.dismissCompactActivity(tokenForB));
    // Advances by exactly the duration of the volume HUD, so it has just gone. The track then
    // offers a dismissal again, but under a new token, since what was on screen changed in
    // between.
    m_time.advanceSeconds(store.preferences().duration(HUDKind::volume));
    ASSERT_FALSE(store.hud().has_value());
    EXPECT_EQ(store.compactDismissActivity(), CompactActivity::media);
    // The token read before the HUD was dropped with it: a new one is handed out.
    EXPECT_NE(store.compactDismissTarget(), tokenForB);

    // The locked screen.
    play(track(QStringLiteral("A")));
    // The restore token outlived the HUD, unlike the dismiss token, because it belongs to the
    // stored dismissal and not to what is on screen. It is refused while the screen is locked and
    // works again after the unlock.
    ASSERT_EQ(store.compactRestoreTarget(), restoreToken);
    m_host.session().setScreenLocked(true);
    noTokens();
    EXPECT_FALSE(store.restoreCompactActivity(restoreToken));
    m_host.session().setScreenLocked(false);
    EXPECT_TRUE(store.restoreCompactActivity(restoreToken));
}

TEST_F(StoreTest, DuringThePeekTheDismissTargetIsTheNewTrack)
{
    Preferences p;
    p.compactActivity = QStringLiteral("timer");
    p.enableTimer = true;
    p.peekOnSongChange = true;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    runTimer(TimerRun);
    ASSERT_EQ(store.compactDismissActivity(), CompactActivity::timer);

    play(track(QStringLiteral("B")));
    ASSERT_TRUE(store.showsMediaPeek());
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);
    EXPECT_EQ(store.compactDismissActivity(), CompactActivity::media);
    // The target follows what the user sees: during the peek that is the new track, although the
    // timer is the compact activity. Dismissing it ends the peek as well and leaves the timer
    // untouched.
    EXPECT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    EXPECT_FALSE(store.mediaPeekVisible());
    EXPECT_EQ(store.dismissedCompactActivities(), QList<CompactActivity>{CompactActivity::media});
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);
}

TEST_F(StoreTest, ARestoredTrackGoesBeforeThePreferredActivityUntilTheTrackChanges)
{
    Preferences p;
    p.compactActivity = QStringLiteral("calendar");
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    // The event arrives after the track was dismissed and is the preferred activity. Without the
    // restore it would win against the track, and that is what makes the precedence of the
    // restored track visible below.
    showEvent(QStringLiteral("event-1"), m_time.now().addSecs(120));
    ASSERT_EQ(store.compactActivity(), CompactActivity::calendar);

    ASSERT_EQ(store.compactRestoreActivity(), CompactActivity::media);
    ASSERT_TRUE(store.restoreCompactActivity(*store.compactRestoreTarget()));
    EXPECT_EQ(store.compactActivity(), CompactActivity::media);

    // The precedence belongs to the restored track and not to media in general. With B the usual
    // order applies again, and the preferred calendar event returns.
    play(track(QStringLiteral("B")));
    EXPECT_EQ(store.compactActivity(), CompactActivity::calendar);
}

TEST_F(StoreTest, SavingForgetsTheDismissalsThatNoLongerApply)
{
    Preferences p;
    p.enableTimer = true;
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    runTimer(TimerRun);
    // The same line twice has two effects: the first call dismisses the track, which makes the
    // timer the compact activity, and the second then reads the timer's token and dismisses that.
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    const QList<CompactActivity> both{CompactActivity::media, CompactActivity::timer};
    ASSERT_EQ(store.dismissedCompactActivities(), both);
    ASSERT_EQ(store.compactActivity(), CompactActivity::clock);

    // A setting unrelated to them keeps them.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.hideWhenIdle = false; }));
    EXPECT_EQ(store.dismissedCompactActivities(), both);

    // The timer switched off and on again: its dismissal goes, the track's stays.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableTimer = false; }));
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableTimer = true; }));
    EXPECT_EQ(store.dismissedCompactActivities(), QList<CompactActivity>{CompactActivity::media});
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);

    // Another preferred activity forgets everything.
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    QSignalSpy published(&store, &Store::compactDismissalsChanged);
    // A new preference is taken as a fresh decision about what to see, so it outweighs earlier
    // dismissals. They go together in one change, which is why a single publication is expected.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.compactActivity = QStringLiteral("timer"); }));
    EXPECT_TRUE(store.compactDismissals().isEmpty());
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(store.compactActivity(), CompactActivity::timer);
    EXPECT_EQ(store.availableCompactActivities(), both);
}

TEST_F(StoreTest, ARestoredTimerIsForgottenWhenItsSwitchChanges)
{
    Preferences p;
    p.enableTimer = true;
    p.compactActivity = QStringLiteral("media");
    Store &store = makeStore(p);
    store.start();
    runTimer(TimerRun);
    // No track plays yet, so the token belongs to the timer. The track comes afterwards and is the
    // preferred activity, which means that the timer can be shown only through the precedence a
    // restore gives it.
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    play(track(QStringLiteral("A")));
    ASSERT_TRUE(store.restoreCompactActivity(*store.compactRestoreTarget()));
    ASSERT_EQ(store.compactActivity(), CompactActivity::timer); // restored, before the preferred media

    // If the restore were remembered across the two saves, the timer would again go before the
    // preferred media. Switching it off has to clear that mark as well as any dismissal.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableTimer = false; }));
    ASSERT_TRUE(saveWith([](Preferences &p) { p.enableTimer = true; }));
    EXPECT_EQ(store.compactActivity(), CompactActivity::media);
}

TEST_F(StoreTest, OnlyTheIdleClockLetsThePanelShrinkToTheNotch)
{
    Store &store = makeStore();
    store.start();
    ASSERT_TRUE(store.preferences().hideWhenIdle);
    EXPECT_TRUE(store.hidesCompactWhenIdle());

    store.expand();
    EXPECT_FALSE(store.hidesCompactWhenIdle());
    store.collapse();
    store.system().onHUD(hud(HUDKind::volume));
    EXPECT_FALSE(store.hidesCompactWhenIdle());
    // Ten seconds are enough for the volume HUD to go. The panel may then shrink again, so the HUD
    // held it open just while it was shown.
    m_time.advanceSeconds(10);
    EXPECT_TRUE(store.hidesCompactWhenIdle());

    play(track(QStringLiteral("A")));
    EXPECT_FALSE(store.hidesCompactWhenIdle());
    // A dismissed track leaves only the clock again.
    ASSERT_TRUE(store.dismissCompactActivity(*store.compactDismissTarget()));
    EXPECT_TRUE(store.hidesCompactWhenIdle());

    // Nothing but the clock is left at this point, so the switch alone decides: the same state
    // that allowed the panel to shrink a line earlier no longer does.
    ASSERT_TRUE(saveWith([](Preferences &p) { p.hideWhenIdle = false; }));
    EXPECT_FALSE(store.hidesCompactWhenIdle());
}

TEST_F(StoreTest, OpeningTheCompactActivityExpandsOnItsTab)
{
    struct Case
    {
        const char *name;
        QString layout;
        bool media; // a track plays
        bool timer; // a timer runs
        bool hudShown;
        Tab expected;
    };
    // Opening goes to the tab of what is shown. The clock has no tab, so the layout's default is
    // used, media for the duo layout. A HUD covers the activity, and then the selection stays at
    // files although a track is playing.
    const Case cases[] = {
        {"media", QStringLiteral("media"), true, false, false, Tab::media},
        {"timer", QStringLiteral("media"), false, true, false, Tab::timer},
        {"clock with the calendar layout", QStringLiteral("calendar"), false, false, false, Tab::calendar},
        {"clock with the media layout", QStringLiteral("duo"), false, false, false, Tab::media},
        {"a HUD keeps the selection", QStringLiteral("calendar"), true, false, true, Tab::files},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_store.reset();
        Preferences p;
        p.expandedLayout = c.layout;
        p.enableFileTray = true;
        p.enableTimer = true;
        Store &store = makeStore(p);
        store.start();
        if (c.media)
            play(track(QStringLiteral("A")));
        if (c.timer)
            runTimer(TimerRun);
        // Starts from files, which belongs to no activity in the table. A row that expects another
        // tab therefore shows a real change, and the HUD row shows that there was none.
        ASSERT_TRUE(store.selectTab(Tab::files, false));
        if (c.hudShown)
            store.system().onHUD(hud(HUDKind::volume));

        store.openCompactActivity();
        EXPECT_TRUE(store.isExpanded());
        EXPECT_EQ(store.selectedTab(), c.expected);
    }
}

TEST_F(StoreTest, OpeningDuringThePeekShowsTheMediaTabAndEndsThePeek)
{
    Preferences p;
    p.peekOnSongChange = true;
    p.enableTimer = true;
    p.compactActivity = QStringLiteral("timer");
    Store &store = makeStore(p);
    store.start();
    play(track(QStringLiteral("A")));
    runTimer(TimerRun);
    play(track(QStringLiteral("B")));
    ASSERT_TRUE(store.showsMediaPeek());
    ASSERT_EQ(store.compactActivity(), CompactActivity::timer);

    // The timer is the compact activity, but the peek is what the user sees and clicks on. Opening
    // therefore leads to media and not to the timer's tab.
    store.openCompactActivity();
    EXPECT_EQ(store.selectedTab(), Tab::media);
    EXPECT_TRUE(store.isExpanded());
    EXPECT_FALSE(store.mediaPeekVisible());
}

TEST_F(StoreTest, TitlesAreComparedAsTheyAreShown)
{
    Preferences p;
    p.peekOnSongChange = true;
    Store &store = makeStore(p);
    store.start();
    MediaState composed = track(QStringLiteral("Caf\u00e9"));
    composed.artist = QStringLiteral("Bj\u00f6rk");
    play(composed);

    // Title and artist are both sent in the decomposed form, so the comparison has to normalise
    // each of the texts. Comparing the strings as they are would start a peek for the song that is
    // already playing.
    MediaState decomposed = composed;
    decomposed.title = QStringLiteral("Cafe\u0301");
    decomposed.artist = QStringLiteral("Bjo\u0308rk");
    play(decomposed);
    EXPECT_FALSE(store.mediaPeekVisible());

    MediaState other = decomposed;
    // Without the accent the title reads differently, so it is another song. Normalising must
    // bring equal spellings together but may not drop the accents altogether.
    other.title = QStringLiteral("Cafe");
    play(other);
    EXPECT_TRUE(store.mediaPeekVisible());
}

TEST_F(StoreTest, ReducedMotionFollowsTheDesktopAndThePreferenceAndIsAnnouncedOncePerChange)
{
    // Set before the store is made, so the value cannot reach it through a change notice. A store
    // that waited for the first notice would animate until the user touched the setting.
    m_host.workspace().setReduceMotion(true);
    Store &store = makeStore();
    // Read when the store starts, not only on the first change.
    EXPECT_TRUE(store.systemReducesMotion());
    EXPECT_TRUE(store.reducesMotion());

    QSignalSpy announced(&store, &Store::systemReducesMotionChanged);
    m_host.workspace().setReduceMotion(false);
    ASSERT_EQ(announced.size(), 1);
    // The signal carries the new value, false here. reducesMotion follows it because the
    // preference is off, so the desktop's setting was the one reason for reducing motion.
    EXPECT_FALSE(announced.front().front().toBool());
    EXPECT_FALSE(store.reducesMotion());
    // Another display-options notice that leaves reduced motion as it was announces nothing.
    Q_EMIT m_host.workspace().accessibilityDisplayOptionsDidChange();
    EXPECT_EQ(announced.size(), 1);

    Preferences preferences = store.preferences();
    // Either source is enough to reduce motion. The preference takes effect as soon as it is set,
    // without a save, and leaves the reading of the desktop's own setting unchanged.
    preferences.reduceMotion = true;
    store.setPreferences(preferences);
    EXPECT_TRUE(store.reducesMotion());
    EXPECT_FALSE(store.systemReducesMotion());
}
