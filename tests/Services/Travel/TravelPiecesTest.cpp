/*
 * Exercises the parts behind time-to-leave alerts one at a time, on a virtual clock and with
 * simulated map and location services. The parts meet in two shared objects: the settings file,
 * which holds the saved choices, and the publication, which holds the status, error and travel
 * state that the tests read back. Parts that need alerts switched on get that from switchOn(),
 * which a test calls before using them. Answers and time limits arrive when a test runs the
 * pending work or advances the clock, so a check made right after a call sees the state before any
 * answer.
 */
#include "Base/Json.h"
#include "Models/HUD.h"
#include "Platform/Simulated/SimulatedLocationService.h"
#include "Platform/Simulated/SimulatedMapService.h"
#include "Services/Travel/TravelController.h"
#include "Services/Travel/TravelEventChoice.h"
#include "Services/Travel/TravelLeaveAlert.h"
#include "Services/Travel/TravelOrigin.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelRoute.h"
#include "Services/Travel/TravelSettingsFile.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// The time-to-leave controller's pieces on their own, wired to each other as the controller
// wires them but without it.
namespace {

using namespace std::chrono_literals;

// Builds a one-hour event whose title is "Review " plus the id. The leave alert test relies on
// that wording when it compares the alert's subtitle.
CalendarEvent placedEvent(const QString &id, const QDateTime &start,
                          const QString &location = QStringLiteral("Main St 1"))
{
    CalendarEvent e;
    e.id = id;
    e.title = QStringLiteral("Review ") + id;
    e.start = start;
    e.end = start.addSecs(3600);
    e.location = location;
    return e;
}

class TravelPiecesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so no test goes on to write
        // under an empty path.
        ASSERT_TRUE(directory.isValid());
        // The simulated location service reads the virtual clock rather than the wall clock, so
        // times can be compared for equality.
        location.setNow([this] { return time.now(); });
    }

    // Alerts on, driving with a 10-minute buffer, an origin in Berlin; in memory only.
    void switchOn(TravelMode mode = TravelMode::automobile)
    {
        // The buffer is not set here. The 10 minutes come from the default of TravelSettings, and
        // the "10 min buffer" in the leave alert test depends on that default.
        TravelController::TravelSettings settings;
        settings.enabled = true;
        settings.mode = mode;
        settings.origin = berlin;
        file.setSettings(settings);
    }

    void settle()
    {
        // The two queues are served in turn, so work that one hands to the other is picked up in
        // the same or the next round. Four rounds are the limit: a chain with more hand-overs than
        // that would still be unfinished when settle() returns.
        for (int i = 0; i < 4; ++i) {
            time.runPending();
            QCoreApplication::processEvents();
        }
    }

    // In order: latitude, longitude, source, consent and the time of selection. The time is fixed,
    // so settings that hold this origin compare equal from run to run.
    const TravelController::Origin berlin{52.52, 13.405, QStringLiteral("manual"), true,
                                          QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC)};
    // The order of these members matters, because they are initialised from top to bottom. The
    // clock comes before the two services that take it, and the directory and the publication come
    // before the settings file that is built from both.
    QTemporaryDir directory;
    VirtualTime time;
    SimulatedMapService maps{time};
    SimulatedLocationService location{time};
    TravelPublication publication;
    TravelSettingsFile file{directory.path(), publication};
};

} // namespace

TEST_F(TravelPiecesTest, PublicationAnnouncesBeforeEachWriteAndMasksOnlyWhatIsPublished)
{
    // Observers warned of a change still read the old value; every write is announced, equal or not.
    QStringList seen;
    // Reading the status inside the warning signal is the point: it records what an observer would
    // still see at that moment, not what is about to be written.
    QObject::connect(&publication, &TravelPublication::objectWillChange, &publication,
                     [&] { seen.append(QStringLiteral("will:") + publication.status()); });
    QObject::connect(&publication, &TravelPublication::statusChanged, &publication,
                     [&](const QString &status) { seen.append(QStringLiteral("now:") + status); });
    publication.setStatus(QStringLiteral("a"));
    publication.setStatus(QStringLiteral("a"));
    // Traced: the first write warns while the status is still empty and then reports "a". The
    // second write of "a" warns while the status is already "a" and reports it again, which gives
    // four entries for two writes.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("will:"), QStringLiteral("now:a"), QStringLiteral("will:a"),
                           QStringLiteral("now:a")}));

    TravelState raw = TravelPublication::idleState(true);
    raw.eventTitle = QStringLiteral("Dentist");
    // Masking is on before the raw state goes in, so setRawState() publishes an already masked
    // copy: "Dentist" comes out as "Upcoming event".
    publication.setHidePrivateDetails(true);
    publication.setRawState(raw);
    EXPECT_EQ(publication.state().eventTitle, QStringLiteral("Upcoming event"));
    EXPECT_EQ(publication.state().destination, QString()) << "an empty place stays empty";
    // A write to the unmasked snapshot shows only once it is published.
    publication.rawState().destination = QStringLiteral("Main Street 1");
    EXPECT_EQ(publication.state().destination, QString());
    // publishState() derives the published copy from the raw one again. The raw destination "Main
    // Street 1" becomes "Private location" for readers, while the raw value stays as written, so
    // code that needs the real place must read rawState().
    publication.publishState();
    EXPECT_EQ(publication.state().destination, QStringLiteral("Private location"));
    EXPECT_EQ(publication.rawState().destination, QStringLiteral("Main Street 1"));
}

TEST_F(TravelPiecesTest, SettingsFileKeepsItsWarningApartFromOtherErrors)
{
    // A file where the folder should be: saving fails and warns, and the settings stay in memory.
    const QString blocked = directory.path() + QStringLiteral("/blocked");
    // A plain file takes the name that the settings file will use as its folder, so nothing can be
    // created beneath it.
    PrivateFiles::writeFile(blocked, "x");
    // This settings file gets a publication of its own, which keeps its warning out of the one
    // shared by the fixture.
    TravelPublication shown;
    TravelSettingsFile blockedFile(blocked, shown);
    TravelController::TravelSettings settings;
    settings.enabled = true;
    blockedFile.setSettings(settings);
    blockedFile.save();
    // The failure is recorded twice: in the settings file's own persistenceError() and in the
    // error shown to the user. The rest of the test depends on these two being able to differ.
    EXPECT_EQ(blockedFile.persistenceError(), TravelSettingsFile::storageWarning());
    EXPECT_EQ(shown.lastError(), TravelSettingsFile::storageWarning());
    EXPECT_TRUE(blockedFile.settings().enabled);

    // Another sentence shown meanwhile outlives the successful save that ends the warning.
    QFile::remove(blocked);
    // The plain file has to be gone first, because a folder cannot be made under a name that is
    // taken.
    PrivateFiles::makeDirectory(blocked, 0700);
    // This overwrites the shown warning but leaves persistenceError() set. The next good save then
    // clears its own record and must leave the shown text alone, since that text is no longer the
    // warning.
    shown.setLastError(QStringLiteral("Another problem."));
    blockedFile.save();
    EXPECT_EQ(blockedFile.persistenceError(), std::nullopt);
    EXPECT_EQ(shown.lastError(), QStringLiteral("Another problem."));

    // What was saved loads back whole; an attempt stamped far ahead of the reader's time loads as it.
    settings.lastRouteAttempt = time.now().addSecs(901);
    blockedFile.setSettings(settings);
    blockedFile.save();
    TravelPublication again;
    TravelSettingsFile reread(blocked, again);
    QSignalSpy published(&reread, &TravelSettingsFile::settingsChanged);
    reread.load(time.now());
    // One load announces the settings once, even though it both reads the file and corrects the
    // stamp.
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(reread.settings().lastRouteAttempt, time.now());
    // The second load finds the original stamp again, so the correction made by the first load
    // stayed in memory and did not rewrite the file.
    reread.load(time.now().addSecs(1));
    EXPECT_EQ(reread.settings(), settings) << "900 s ahead of this reader is kept";
}

TEST_F(TravelPiecesTest, EventChoiceKeysNameEventTimePlaceOriginAndMode)
{
    // The event begins 600.25 s after now. The quarter second shows that fractions reach the key,
    // and it is exact in binary, so its text is predictable.
    const QDateTime now = *Json::fromReferenceSeconds(800'000'000);
    const QDateTime start = *Json::fromReferenceSeconds(800'000'600.25);
    // The longitude is a whole number on purpose: it has to enter the key as "13.0", not "13".
    const TravelController::Origin origin{52.52, 13.0, QStringLiteral("manual"), true, now};
    // Returns the key of the first selectable event, or an empty string if the event was not
    // selectable. Callers have to rule out the empty string before they take two different keys as
    // proof of anything.
    const auto keyOf = [&](const CalendarEvent &event, const TravelController::Origin &from, TravelMode mode) {
        const auto chosen = TravelEventChoice::selectable({event}, now, from, mode);
        return chosen.isEmpty() ? QString() : chosen.first().key;
    };
    // The location has two parts around a bar. The key expected below contains "Main St 1" alone,
    // so the key is built from the place picked out of the text and not from the whole location
    // field.
    const CalendarEvent event = placedEvent(QStringLiteral("E1"), start, QStringLiteral("Zoom | Main St 1"));
    const QString key = keyOf(event, origin, TravelMode::walking);
    // Numbers in their shortest form that reads back the same, always with a fraction.
    EXPECT_EQ(
        key,
        TravelController::digest({QStringLiteral("E1"), QStringLiteral("800000600.25"), QStringLiteral("Main St 1"),
                                  QStringLiteral("52.52"), QStringLiteral("13.0"), QStringLiteral("walking")}));

    // Each variant below changes one input and keeps the rest, so a key that differs can be put
    // down to that input.
    CalendarEvent moved = event;
    moved.start = start.addSecs(60);
    CalendarEvent elsewhere = event;
    elsewhere.location = QStringLiteral("Second St 2");
    TravelController::Origin shifted = origin;
    // A shift of a millionth of a degree already gives another key, because coordinates go into it
    // without rounding.
    shifted.longitude = 13.000001;
    const QStringList others{keyOf(moved, origin, TravelMode::walking), keyOf(elsewhere, origin, TravelMode::walking),
                             keyOf(event, shifted, TravelMode::walking), keyOf(event, origin, TravelMode::automobile)};
    for (const QString &other : others) {
        // An event that was not selectable would give an empty key, which also differs from the
        // first one. The length check excludes that case before the comparison.
        EXPECT_EQ(other.size(), 64);
        EXPECT_NE(other, key);
    }
    CalendarEvent retitled = event;
    retitled.title = QStringLiteral("Another title");
    EXPECT_EQ(keyOf(retitled, origin, TravelMode::walking), key) << "the title is no part of the key";
}

TEST_F(TravelPiecesTest, RouteStampsTheAttemptFirstAndDropsAnswersOfCancelledWork)
{
    switchOn(TravelMode::walking);
    // 1500 s is the answer that the simulated service will give; the same number is expected in
    // the result below.
    maps.setTravelSeconds(1500);
    TravelRoute route(time, time, &maps, file, publication);
    QSignalSpy found(&route, &TravelRoute::found);
    QSignalSpy failed(&route, &TravelRoute::failed);
    // The route takes the event, the place already picked from its location, and the key. It hands
    // the key back with the result, so an answer can be matched to the choice it was made for.
    const TravelController::SelectedEvent selected{placedEvent(QStringLiteral("E1"), time.now().addSecs(3600)),
                                                   QStringLiteral("Main St 1"), QStringLiteral("key-1")};

    route.calculate(selected, berlin);
    // No pending work has run since calculate() was called, so the stamp must have been set inside
    // the call itself.
    EXPECT_EQ(file.settings().lastRouteAttempt, time.now()) << "stamped before any answer";
    EXPECT_TRUE(PrivateFiles::readFile(file.filePath()).contains("lastRouteAttempt")) << "and saved";
    EXPECT_TRUE(publication.isCalculating());
    settle();
    ASSERT_EQ(found.count(), 1);
    ASSERT_TRUE(route.result());
    EXPECT_EQ(route.result()->key, QStringLiteral("key-1"));
    EXPECT_EQ(route.result()->seconds, 1500);
    EXPECT_EQ(route.result()->updatedAt, time.now());
    ASSERT_EQ(maps.directionsRequests().size(), 1);
    EXPECT_EQ(maps.directionsRequests().first().transportType, MapTransportType::walking);
    EXPECT_FALSE(publication.isCalculating());

    // Work cancelled before its answers came: neither the answers nor its time limit count.
    route.forget();
    // The result was forgotten just before, so the empty result checked below shows that no late
    // answer filled it in again.
    route.calculate(selected, berlin);
    route.cancel();
    // Two things could still arrive after the cancel: answers already on their way, which settle()
    // lets through, and the time limit, which the following advance reaches. The count of one
    // found route is left over from the first calculation.
    settle();
    time.advance(TravelController::RouteTimeout);
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(route.result(), std::nullopt);
    EXPECT_FALSE(publication.isCalculating());

    // A search that never answers ends at the time limit, keeping the status and error apart from
    // a failure.
    maps.setSearchAnswer(SimulatedMapService::SearchAnswer::stall);
    route.calculate(selected, berlin);
    // Stopping 1 ms short of the limit and then taking the last step pins the time-out to the
    // exact moment: still calculating before it, finished at it.
    time.advance(TravelController::RouteTimeout - 1ms);
    EXPECT_TRUE(publication.isCalculating());
    time.advance(1ms);
    EXPECT_FALSE(publication.isCalculating());
    EXPECT_EQ(publication.lastError(), TravelRoute::timeoutText(SimulatedMapService::sourceName()));
    EXPECT_EQ(publication.status(), TravelRoute::unavailableText());
    // A time-out reports through the publication and does not emit failed(), so a receiver of that
    // signal hears nothing about it.
    EXPECT_EQ(failed.count(), 0);
}

TEST_F(TravelPiecesTest, RouteWithoutAMapServiceFailsOnceTheCallHasReturned)
{
    switchOn();
    // A null map service is allowed. It leads to a failure that is reported later, not to a
    // refusal when the route is built.
    TravelRoute route(time, time, nullptr, file, publication);
    QSignalSpy failed(&route, &TravelRoute::failed);
    route.calculate(
        {placedEvent(QStringLiteral("E1"), time.now().addSecs(3600)), QStringLiteral("Main St 1"), QStringLiteral("k")},
        berlin);
    // The signal waits until calculate() has returned, so a caller sees the same sequence with or
    // without a service: first calculating, then an outcome.
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(publication.isCalculating());
    settle();
    EXPECT_EQ(failed.count(), 1);
    // With no service to ask for its name, the text falls back to the general "The route service".
    EXPECT_EQ(publication.lastError(), TravelRoute::serviceFailureText(QStringLiteral("The route service")));
    EXPECT_EQ(publication.status(), TravelRoute::unavailableText());
    EXPECT_FALSE(publication.isCalculating());
}

TEST_F(TravelPiecesTest, LeaveAlertWakesAtTheLeaveTimeAndRaisesOncePerOccurrence)
{
    switchOn();
    TravelLeaveAlert alert(time, time, file, publication);
    QSignalSpy due(&alert, &TravelLeaveAlert::due);
    const CalendarEvent event = placedEvent(QStringLiteral("E1"), time.now().addSecs(1800));
    TravelState raw = TravelPublication::idleState(true);
    raw.available = true;
    // 601 s is one second over ten minutes. The alert text rounds up, so it has to say 11 minutes.
    raw.travelSeconds = 601;
    raw.updatedAt = time.now();
    // The leave time is given directly and is not derived from the other values: 1800 s less 601 s
    // of travel and 600 s of buffer would be 599 s. The alert has to use the 300 s it is given.
    raw.leaveAt = time.now().addSecs(300);
    publication.setRawState(raw);

    alert.schedule();
    alert.schedule(); // the same leave time is armed once
    EXPECT_EQ(alert.scheduledDeadline(), raw.leaveAt);
    // One pending entry after two calls shows that the second schedule() did not add another
    // wake-up, which would later have emitted due() twice.
    EXPECT_EQ(time.pendingCount(), 1);
    time.advance(300s - 1ms);
    EXPECT_EQ(due.count(), 0);
    time.advance(1ms);
    EXPECT_EQ(due.count(), 1);
    // Firing clears the deadline, so a later schedule() does not mistake the old wake-up for one
    // that is still armed.
    EXPECT_EQ(alert.scheduledDeadline(), std::nullopt);

    // Without a receiver nothing is recorded; with one it is raised and remembered in the file.
    alert.raiseIfDue(time.now(), event, nullptr);
    EXPECT_TRUE(file.settings().notifiedDeadlines.isEmpty());
    QList<HUD> raised;
    const std::function<void(const HUD &)> receiver = [&raised](const HUD &hud) { raised.append(hud); };
    // The first call records the occurrence in notifiedDeadlines, and the second finds it there
    // and stays quiet. That is why the list of raised alerts holds one entry.
    alert.raiseIfDue(time.now(), event, receiver);
    alert.raiseIfDue(time.now(), event, receiver);
    ASSERT_EQ(raised.size(), 1);
    EXPECT_EQ(raised.first().subtitle, QStringLiteral("Review E1 · 11 min drive + 10 min buffer"));
    EXPECT_EQ(publication.status(), QStringLiteral("The leave alert for this event was sent."));
    // A second settings file reads the same folder with its own publication, so the entry found
    // there came from disk and not from shared memory.
    TravelPublication reader;
    TravelSettingsFile saved(directory.path(), reader);
    saved.load(time.now());
    EXPECT_EQ(saved.settings().notifiedDeadlines.size(), 1);

    // A passed leave time arms nothing; cancelling disarms a pending wake-up.
    alert.schedule();
    // The clock now stands exactly at the leave time, 300 s after the start, and that already
    // counts as passed.
    EXPECT_EQ(alert.scheduledDeadline(), std::nullopt);
    // A leave time 60 s ahead is worth arming again, so cancel() has a wake-up to remove. The
    // count of due() staying at 1 shows that it did.
    publication.rawState().leaveAt = time.now().addSecs(60);
    alert.schedule();
    alert.cancel();
    time.advance(60s);
    EXPECT_EQ(due.count(), 1);
}

TEST_F(TravelPiecesTest, OriginOffersWhatTheUserChoseAndLeavesSavingToTheOwner)
{
    // The empty BundleInfo has no location usage description, which matters for the device request
    // at the end.
    TravelOrigin origin(time, time, &location, BundleInfo(), file, publication);
    QList<std::optional<TravelController::Origin>> offered;
    QObject::connect(&origin, &TravelOrigin::chosen, &origin,
                     [&offered](const std::optional<TravelController::Origin> &o) { offered.append(o); });

    origin.setOrigin(1, 2);
    EXPECT_TRUE(offered.isEmpty()) << "alerts are off";
    EXPECT_EQ(publication.lastError(), QStringLiteral("Enable time-to-leave alerts before choosing an origin."));
    origin.clearOrigin();
    ASSERT_EQ(offered.size(), 1) << "clearing is offered while off too";
    EXPECT_EQ(offered.first(), std::nullopt);

    switchOn();
    // The far ends of both ranges are valid coordinates and must be offered unchanged.
    origin.setOrigin(-90, 180);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.last(), (TravelController::Origin{-90, 180, QStringLiteral("manual"), true, time.now()}));
    // TravelOrigin answers from the settings file, which still holds the Berlin origin. An offer
    // alone does not change it; the receiver of chosen() has to save it.
    EXPECT_EQ(origin.latitude(), 52.52) << "nothing changes until the owner saves it";

    // Without a usage description the device is never asked.
    origin.requestLocation();
    EXPECT_FALSE(publication.isRequestingLocation());
    // Not even a location manager was created, so the request stopped before it reached the device
    // service.
    EXPECT_EQ(location.liveManagers(), 0);
}

TEST_F(TravelPiecesTest, OriginTakesOneDeviceFixAndADenialTakesBackOnlyASnapshot)
{
    BundleInfo bundle;
    // With this text in the bundle, a device request is allowed to go ahead.
    bundle.set(QStringLiteral("NSLocationUsageDescription"), QStringLiteral("Travel time from where you are."));
    TravelOrigin origin(time, time, &location, bundle, file, publication);
    QList<std::optional<TravelController::Origin>> offered;
    QObject::connect(&origin, &TravelOrigin::chosen, &origin,
                     [&offered](const std::optional<TravelController::Origin> &o) { offered.append(o); });
    switchOn();

    location.setPosition({48.137, 11.575, 20, 0});
    origin.requestLocation();
    EXPECT_TRUE(publication.isRequestingLocation());
    settle();
    // One request gives one offer, and the offer is marked as coming from the device and stamped
    // with the current virtual time.
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first(), (TravelController::Origin{48.137, 11.575, QStringLiteral("device"), true, time.now()}));

    // A denial with a typed origin saved offers nothing; with a device snapshot it offers none.
    location.setStatus(LocationAuthorizationStatus::denied);
    // The saved source decides what a denial does. For "manual" the typed coordinates stay and
    // nothing is offered; for "device" an empty origin is offered, so the owner can drop the
    // snapshot.
    for (const QString &source : {QStringLiteral("manual"), QStringLiteral("device")}) {
        TravelController::TravelSettings settings = file.settings();
        // switchOn() saved an origin, so there is one to change here. Its coordinates stay the
        // same, which leaves the source as the one difference between the rounds.
        settings.origin->source = source;
        file.setSettings(settings);
        EXPECT_EQ(origin.sourceText(),
                  source == u"device" ? QStringLiteral("Device location snapshot")
                                      : QStringLiteral("Manual coordinates"));
        origin.requestLocation();
        settle();
        EXPECT_FALSE(publication.isRequestingLocation());
        EXPECT_EQ(publication.lastError(),
                  QStringLiteral(
                      "Location access is off. Enter origin coordinates, or allow Tessaryn in Location Services."));
    }
    // Two offers in total: the device position from before and the empty one from the "device"
    // round.
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered.last(), std::nullopt);
}
