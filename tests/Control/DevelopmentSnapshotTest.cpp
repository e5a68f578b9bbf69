/*
 * Checks the JSON object that DevelopmentControl::snapshot() builds from a live Store: which keys
 * it has, how values are typed and ordered, and what is kept out of it. The tests change the
 * store, the updater, the window list or virtual time, take another snapshot and compare its
 * members. A control works on the store and server it was built with, so a test that replaces the
 * store has to build its control afterwards. Time moves only when a test advances m_time, which is
 * why positions and capture steps can be compared exactly.
 */
#include "Control/DevelopmentSnapshot.h"

#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentMotion.h"
#include "Control/DevelopmentServer.h"
#include "Models/PlaybackClock.h"
#include "Platform/Simulated/SimulatedAudioCapture.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Updates/Updater.h"
#include "Services/Weather/WeatherController.h"
#include "Store/Store.h"
#include "TestSupport/ControlServers.h"
#include "TestSupport/ControlStateMembers.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

using namespace std::chrono_literals;

namespace {

// A store on the simulated host with the control objects around it; the server never listens.
class DevelopmentSnapshotTest : public StoreFixture
{
protected:
    // A failed ASSERT here also skips the test body, so no test runs with a half-built store. The
    // server needs m_paths and the control needs both server and store, hence the control is left
    // to control() or snapshot().
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        makeStore();
        m_server = ControlServers::unstarted(m_time, m_time, *m_paths);
    }

    // Each call replaces the control, and the reference returned by an earlier call dangles from
    // then on. The new control is constructed before the old one is destroyed, so for a moment
    // both exist on the same server and store. Without arguments there is no updater and the
    // bundle dictionary is empty.
    DevelopmentControl &control(Updater *updater = nullptr, BundleInfo bundle = BundleInfo(QVariantMap()))
    {
        m_control = std::make_unique<DevelopmentControl>(*m_server, *m_store, updater, std::move(bundle),
                                                         m_paths->dataDirectory());
        return *m_control;
    }

    // Uses the control a test has set up and builds a plain one only if there is none yet. A
    // refused snapshot is recorded as a failure and gives an empty object, so the caller's lookups
    // carry on without dereferencing an empty optional. Tests that expect a refusal must therefore
    // call DevelopmentControl::snapshot() themselves.
    QJsonObject snapshot()
    {
        const std::optional<QJsonObject> built = m_control ? m_control->snapshot() : control().snapshot();
        EXPECT_TRUE(built.has_value());
        return built.value_or(QJsonObject());
    }

    // Declared before m_control because members are destroyed in reverse order: the control, which
    // was given a reference to the server, goes first. The store belongs to the base class and
    // outlives both.
    std::unique_ptr<DevelopmentServer> m_server;
    std::unique_ptr<DevelopmentControl> m_control;
};

// Whole seconds and a literal Z, anchored at both ends: 2026-12-14T08:30:15Z matches, while a
// fraction such as 15.250Z or an offset such as +01:00 does not.
const QRegularExpression IsoDate(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));

} // namespace

TEST_F(DevelopmentSnapshotTest, EveryMemberIsThereWithItsTypeAndEmptyValuesAreNull)
{
    const QJsonObject state = snapshot();
    EXPECT_EQ(ControlStateMembers::problems(state), QStringList());
    // Without an event in progress or due the key is left out rather than null.
    EXPECT_FALSE(state.contains(QStringLiteral("calendarActivity")));
    // The exact count catches a key that was added to or dropped from the snapshot. It holds for
    // this idle state; an optional key such as calendarActivity would raise it by one.
    EXPECT_EQ(state.size(), 58);

    // A missing key yields an undefined value, for which isNull() is false. The loop thus demands
    // that each key is present and explicitly null.
    for (const char *key : {"hud", "hudRemaining", "mediaPeekRemaining", "compactDismissTarget", "compactRestoreTarget",
                            "compactDismissActivity", "compactRestoreActivity"})
        EXPECT_TRUE(state.value(QLatin1StringView(key)).isNull()) << key;
    EXPECT_EQ(state.value(QStringLiteral("controlProtocol")).toInt(), 1);
    EXPECT_EQ(state.value(QStringLiteral("app")).toString(), QStringLiteral("Tessaryn"));
    EXPECT_EQ(state.value(QStringLiteral("dataDirectory")).toString(), m_paths->dataDirectory());

    // An empty information dictionary.
    EXPECT_EQ(state.value(QStringLiteral("version")).toString(), QStringLiteral("unbundled"));
    EXPECT_EQ(state.value(QStringLiteral("build")).toString(), QString());
    EXPECT_EQ(state.value(QStringLiteral("sourceTreeSHA256")).toString(), QString());

    // No updater: four false flags and the sentence that says so.
    const QJsonObject updates = state.value(QStringLiteral("updates")).toObject();
    // Comparing with QJsonValue(false) instead of calling toBool() makes a missing flag fail,
    // since toBool() would turn an absent value into false as well.
    for (const char *flag :
         {"available", "canCheckForUpdates", "automaticChecks", "automaticDownloads", "allowsAutomaticUpdates"})
        EXPECT_EQ(updates.value(QLatin1StringView(flag)), QJsonValue(false)) << flag;
    EXPECT_EQ(updates.value(QStringLiteral("status")).toString(),
              QStringLiteral("No updater is attached to these controls."));

    // Records keep their field names: every preference is there.
    EXPECT_EQ(state.value(QStringLiteral("preferences")).toObject(), *toJson(m_store->preferences()));
    // The fallback of -1 keeps a missing or non-numeric member from passing as the expected 0.
    EXPECT_EQ(state.value(QStringLiteral("timerClock")).toObject().value(QStringLiteral("publications")).toInt(-1), 0);
}

TEST_F(DevelopmentSnapshotTest, TheBundleGivesVersionBuildAndIdentifierAsTheyAre)
{
    BundleInfo bundle(QVariantMap{{BundleInfo::ShortVersionKey, QStringLiteral("1.4")},
                                  {BundleInfo::VersionKey, 77},
                                  {BundleInfo::BundleIdentifierKey, QStringLiteral("app.tessaryn.Tessaryn")}});
    // The later snapshot() call finds this control in place and reads its bundle instead of
    // building one with an empty dictionary.
    control(nullptr, bundle);
    const QJsonObject state = snapshot();
    EXPECT_EQ(state.value(QStringLiteral("version")).toString(), QStringLiteral("1.4"));
    // The build number is passed on with whatever type it has.
    EXPECT_EQ(state.value(QStringLiteral("build")), QJsonValue(77));
    EXPECT_EQ(state.value(QStringLiteral("bundleIdentifier")).toString(), QStringLiteral("app.tessaryn.Tessaryn"));

    // A version that is no text counts as missing.
    control(nullptr, BundleInfo(QVariantMap{{BundleInfo::ShortVersionKey, 2}}));
    // The number 2 is not converted to the text "2"; the result is the same as with no version at
    // all.
    EXPECT_EQ(snapshot().value(QStringLiteral("version")).toString(), QStringLiteral("unbundled"));
}

TEST_F(DevelopmentSnapshotTest, DatesAreISOTextsEverywhere)
{
    Notification posted;
    posted.title = QStringLiteral("Build finished");
    posted.source = QStringLiteral("Tessaryn");
    // The 250 milliseconds are there to be dropped: 08:30:15.250 has to come out as 08:30:15Z,
    // neither rounded up nor written with a fraction.
    posted.date = QDateTime(QDate(2026, 12, 14), QTime(8, 30, 15, 250), Qt::UTC);
    m_store->activities().notifications().setQueue({posted});

    const QJsonObject state = snapshot();
    const QJsonObject notification = state.value(QStringLiteral("notifications")).toArray().at(0).toObject();
    EXPECT_EQ(notification.value(QStringLiteral("date")).toString(), QStringLiteral("2026-12-14T08:30:15Z"));
    EXPECT_EQ(notification.value(QStringLiteral("title")).toString(), QStringLiteral("Build finished"));
    // The next two dates are checked by shape only, whereas asOf below is compared as exact text,
    // which works because nothing in this test moves the virtual clock.
    EXPECT_TRUE(IsoDate.match(state.value(QStringLiteral("startedAt")).toString()).hasMatch());
    EXPECT_TRUE(IsoDate.match(state.value(QStringLiteral("selectedCalendarDate")).toString()).hasMatch());
    const QJsonObject presentation = state.value(QStringLiteral("weatherPresentation")).toObject();
    EXPECT_EQ(presentation.value(QStringLiteral("asOf")).toString(), QStringLiteral("2026-12-14T09:00:00Z"));
}

TEST_F(DevelopmentSnapshotTest, ThePlaybackPositionMovesBetweenSnapshotsWithoutAPublication)
{
    MediaController &media = m_store->media();
    int publications = 0;
    // Connected before the first position arrives, so the count of 0 at the end covers update() as
    // well as both snapshots.
    QObject::connect(&media, &MediaController::stateChanged, [&] { ++publications; });
    media.playback().update(10, 200, 1);

    control();
    EXPECT_DOUBLE_EQ(snapshot().value(QStringLiteral("media")).toObject().value(QStringLiteral("elapsed")).toDouble(),
                     10);
    // The position is worked out when the snapshot is taken: 10 seconds plus 2.5 seconds of
    // virtual time gives 12.5. A value copied from the last published state would still read 10,
    // because no stateChanged has been emitted in between.
    m_time.advance(2500ms);
    const QJsonObject later = snapshot();
    EXPECT_DOUBLE_EQ(later.value(QStringLiteral("media")).toObject().value(QStringLiteral("elapsed")).toDouble(), 12.5);
    EXPECT_EQ(publications, 0);
    EXPECT_FALSE(later.value(QStringLiteral("media")).toObject().contains(QStringLiteral("artworkData")));
    EXPECT_FALSE(later.value(QStringLiteral("artworkAvailable")).toBool());
    const QJsonObject clock = later.value(QStringLiteral("playbackClock")).toObject();
    EXPECT_EQ(clock.value(QStringLiteral("receivedSamples")).toInteger(), qint64(media.playback().receivedSamples()));
}

TEST_F(DevelopmentSnapshotTest, ErrorsListTheStoreFirstAndOnlyThosePresent)
{
    control();
    EXPECT_EQ(snapshot().value(QStringLiteral("errors")).toArray(), QJsonArray());

    // The errors are set in the reverse of the expected order, which shows that the list follows a
    // fixed order of store, media, activities and not the time at which each error occurred.
    m_store->activities().setLastError(QStringLiteral("Activity failed."));
    m_store->media().setLastError(QStringLiteral("Media failed."));
    m_store->setLastError(QStringLiteral("Store failed."));
    // The extra parentheses around the array are needed because the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(snapshot().value(QStringLiteral("errors")).toArray(),
              (QJsonArray{QStringLiteral("Store failed."), QStringLiteral("Media failed."),
                          QStringLiteral("Activity failed.")}));

    // Clearing one error removes its entry altogether. The others move up, with no empty text or
    // null left in its place.
    m_store->media().setLastError(std::nullopt);
    EXPECT_EQ(snapshot().value(QStringLiteral("errors")).toArray(),
              (QJsonArray{QStringLiteral("Store failed."), QStringLiteral("Activity failed.")}));
}

TEST_F(DevelopmentSnapshotTest, ANumberThatIsNotFiniteFailsTheWholeSnapshot)
{
    // The control's own snapshot() is called throughout this test because the fixture's helper
    // would report the intended refusal as a failure.
    DevelopmentControl &c = control();
    ASSERT_TRUE(c.snapshot().has_value());
    // JSON has no notation for NaN, and Qt would write it as null. Refusing the snapshot keeps a
    // reader from taking such a null for a value that is merely absent.
    m_store->setPhysicalNotchWidth(std::nan(""));
    EXPECT_FALSE(c.snapshot().has_value());
    // The refusal is not remembered: once the width is finite again, the same control delivers a
    // full snapshot.
    m_store->setPhysicalNotchWidth(185);
    const auto recovered = c.snapshot();
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->value(QStringLiteral("physicalNotch")).toObject().value(QStringLiteral("width")).toDouble(),
              185);
}

TEST_F(DevelopmentSnapshotTest, WindowsAndMotionFollowTheWindowOrder)
{
    QObject panelContent;
    QObject settingsContent;
    DevelopmentControl &c = control();
    // This callback and the search below capture locals by reference and stay in m_control after
    // the body returns, so they may only be called while the test is running. Snapshots belong
    // inside the body.
    c.setWindows([&] {
        DevelopmentSnapshot::Window panel;
        panel.title = QStringLiteral("Tessaryn");
        panel.x = 100;
        panel.y = 0;
        panel.width = 190;
        panel.height = 32;
        panel.listed = true;
        panel.contentHidden = false;
        panel.displayID = 7;
        panel.contentView = &panelContent;
        // Nothing sets listed here, so the window is left out despite its title: three windows go
        // in and two come out.
        DevelopmentSnapshot::Window helper; // visible, but neither titled nor identified
        helper.title = QStringLiteral("Tooltip");
        DevelopmentSnapshot::Window settings;
        settings.title = QStringLiteral("Settings");
        settings.listed = true;
        settings.width = 800;
        settings.height = 580;
        settings.contentView = &settingsContent;
        return QList<DevelopmentSnapshot::Window>{panel, helper, settings};
    });
    // The search receives the content view of a window and answers "settings" for anything but
    // panelContent. Were it also called for the helper window, an extra entry would appear in
    // timerProgressMotion and the comparison below would fail.
    c.motion().setSearch(DevelopmentMotion::Kind::timerProgress, [&](QObject *view) {
        return QJsonArray{QJsonObject{
            {QStringLiteral("in"), view == &panelContent ? QStringLiteral("panel") : QStringLiteral("settings")}}};
    });

    const QJsonObject state = snapshot();
    const QJsonArray windows = state.value(QStringLiteral("nativeWindows")).toArray();
    ASSERT_EQ(windows.size(), 2);
    // Comparing the whole object also proves that listed and contentView, which only steer the
    // snapshot, do not show up as members of a window.
    EXPECT_EQ(windows.at(0).toObject(),
              (QJsonObject{{QStringLiteral("title"), QStringLiteral("Tessaryn")},
                           {QStringLiteral("x"), 100},
                           {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), 190},
                           {QStringLiteral("height"), 32},
                           {QStringLiteral("contentHidden"), false},
                           {QStringLiteral("displayID"), 7}}));
    // The settings window never set these two fields, and an unset field loses its key instead of
    // being reported as null or as a default.
    EXPECT_FALSE(windows.at(1).toObject().contains(QStringLiteral("contentHidden")));
    EXPECT_FALSE(windows.at(1).toObject().contains(QStringLiteral("displayID")));

    // The arrays found for the individual views are joined into one flat list in window order,
    // panel first.
    EXPECT_EQ(state.value(QStringLiteral("timerProgressMotion")).toArray(),
              (QJsonArray{QJsonObject{{QStringLiteral("in"), QStringLiteral("panel")}},
                          QJsonObject{{QStringLiteral("in"), QStringLiteral("settings")}}}));
    // Kinds without a search report nothing.
    EXPECT_EQ(state.value(QStringLiteral("mediaTextMotion")).toArray(), QJsonArray());
}

TEST_F(DevelopmentSnapshotTest, TheWeatherPresentationUsesTheStyleOfThePreferences)
{
    Preferences preferences = m_store->preferences();
    preferences.weatherStyle = QStringLiteral("sun");
    m_store->setPreferences(preferences);
    EXPECT_EQ(
        snapshot().value(QStringLiteral("weatherPresentation")).toObject().value(QStringLiteral("style")).toString(),
        QStringLiteral("sun"));
    // Style names are matched with regard to case: "Sun" is not "sun", and an unknown name is
    // reported as "conditions" instead of being passed through.
    preferences.weatherStyle = QStringLiteral("Sun");
    m_store->setPreferences(preferences);
    EXPECT_EQ(
        snapshot().value(QStringLiteral("weatherPresentation")).toObject().value(QStringLiteral("style")).toString(),
        QStringLiteral("conditions"));
}

TEST_F(DevelopmentSnapshotTest, AnUpdaterWithoutItsFrameworkReportsItsOwnStatus)
{
    Updater::Launch launch;
    launch.isDevelopment = true;
    // Held by a unique_ptr so that the test can destroy the updater while the control that was
    // given its address lives on.
    auto updater = std::make_unique<Updater>(launch, nullptr);
    control(updater.get());
    QJsonObject updates = snapshot().value(QStringLiteral("updates")).toObject();
    EXPECT_FALSE(updates.value(QStringLiteral("available")).toBool());
    // Compared with the updater's own text, so rewording that status does not break this test.
    // What matters is that it differs from the sentence used when no updater is attached.
    EXPECT_EQ(updates.value(QStringLiteral("status")).toString(), updater->status());

    // Held weakly: once it is gone the snapshot says no updater is attached.
    updater.reset();
    updates = snapshot().value(QStringLiteral("updates")).toObject();
    EXPECT_EQ(updates.value(QStringLiteral("status")).toString(), DevelopmentSnapshot::noUpdaterText());
}

TEST_F(DevelopmentSnapshotTest, ArtworkBytesAndTrayBookmarksNeverLeaveTheApplication)
{
    MediaState playing;
    playing.title = QStringLiteral("Song");
    playing.available = true;
    playing.isPlaying = true;
    playing.duration = 200;
    playing.elapsed = 5;
    // The length is given explicitly: one byte for the escape plus the eleven characters of "PNG
    // artwork" make 12. The escape ends at P, which is no hexadecimal digit.
    playing.artworkData = QByteArray("\x89PNG artwork", 12);
    MediaControllerTestAccess::applyRemote(m_store->media(), playing, 1.0);

    const QString file = m_root.path() + QStringLiteral("/notes.txt");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("notes");
    // Closing flushes the text to disk, so the tray is handed a file that is already complete.
    written.close();
    m_store->activities().tray().addFiles({QUrl::fromLocalFile(file)});
    ASSERT_EQ(m_store->activities().tray().files().size(), 1);

    const QJsonObject state = snapshot();
    const QJsonObject media = state.value(QStringLiteral("media")).toObject();
    EXPECT_EQ(media.value(QStringLiteral("title")).toString(), QStringLiteral("Song"));
    EXPECT_FALSE(media.contains(QStringLiteral("artworkData")));
    EXPECT_TRUE(state.value(QStringLiteral("artworkAvailable")).toBool());
    // Leaving the bytes out must happen on the snapshot's side; the controller still needs them in
    // its own state.
    EXPECT_TRUE(m_store->media().state().artworkData.has_value()) << "the snapshot changes nothing";

    const QJsonObject entry = state.value(QStringLiteral("files")).toArray().at(0).toObject();
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("notes.txt"));
    EXPECT_FALSE(entry.contains(QStringLiteral("bookmarkData")));
}

TEST_F(DevelopmentSnapshotTest, TheActivityNoticeIsListedWhenThereIsOne)
{
    // A damaged tray file is copied aside before the tray is written again, and the user is told.
    const QString data = m_paths->dataDirectory();
    PrivateFiles::writeFile(data + QStringLiteral("/activity-tray.json"), "{ not json");
    m_store->start();
    // Starting with the damaged file present gives no notice yet. It appears only after addFiles()
    // below, which changes the tray and so leads to the write that needs the copy.
    EXPECT_EQ(snapshot().value(QStringLiteral("notices")).toArray(), QJsonArray());

    const QString file = m_root.path() + QStringLiteral("/notes.txt");
    PrivateFiles::writeFile(file, "notes");
    m_store->activities().tray().addFiles({QUrl::fromLocalFile(file)});
    const QJsonArray notices = snapshot().value(QStringLiteral("notices")).toArray();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).toString().startsWith(QStringLiteral("The original activity-tray.json was preserved as ")))
        << notices.at(0).toString().toStdString();
    m_store->stop();
}

TEST_F(DevelopmentSnapshotTest, DamagedWeatherTravelAndPreferencesFilesHaveTheirCopiesInNotices)
{
    const QString data = m_paths->dataDirectory();
    PrivateFiles::writeFile(data + QStringLiteral("/weather-location.json"), "{ not json");
    // An empty file is treated like broken JSON: it is reported as unreadable and later preserved
    // too.
    PrivateFiles::writeFile(data + QStringLiteral("/travel-settings.json"), QByteArray());
    PrivateFiles::writeFile(data + QStringLiteral("/preferences.json"), "{ not json");
    // The store made in SetUp was built before these files existed. A new one is needed to read
    // them, and no control exists yet that would still refer to the old store.
    makeStore();
    // Matches by prefix because the messages end in parts that vary, such as the parser's reason
    // or the name of the copy.
    const auto contains = [](const QJsonArray &list, const QString &prefix) {
        return std::any_of(list.begin(), list.end(),
                           [&](const QJsonValue &value) { return value.toString().startsWith(prefix); });
    };
    const QJsonArray errors = snapshot().value(QStringLiteral("errors")).toArray();
    EXPECT_TRUE(contains(errors, QStringLiteral("Could not read weather-location.json: "))) << errors.size();
    EXPECT_TRUE(contains(errors, QStringLiteral("Could not read travel-settings.json: "))) << errors.size();

    // Changing the location and the travel settings makes both files be written again. That moves
    // each problem from errors to notices: the copy is reported, and the "Could not read" entries
    // disappear.
    m_store->weather().setLocation(52.52, 13.41, QStringLiteral("Berlin"));
    m_store->travel().configure(true, QStringLiteral("walking"), 15);
    const QJsonArray notices = snapshot().value(QStringLiteral("notices")).toArray();
    EXPECT_TRUE(contains(notices, QStringLiteral("The original weather-location.json was preserved as ")));
    EXPECT_TRUE(contains(notices, QStringLiteral("The original travel-settings.json was preserved as ")));
    EXPECT_FALSE(contains(snapshot().value(QStringLiteral("errors")).toArray(), QStringLiteral("Could not read ")));

    // The preferences file is kept aside under the same kind of name and told in the same place.
    ASSERT_TRUE(m_store->savePreferences());
    EXPECT_TRUE(contains(snapshot().value(QStringLiteral("notices")).toArray(),
                         QStringLiteral("The original preferences.json was preserved as preferences.json.recovery.")));
}

TEST_F(DevelopmentSnapshotTest, TheWaveformReportsItsStatusAndTheWorkItHasInHand)
{
    // Every call takes a new snapshot, so each expect() below sees the state at that very step.
    // The variable w, by contrast, keeps the values of the moment it was assigned.
    const auto waveform = [&] { return snapshot().value(QStringLiteral("waveform")).toObject(); };
    const auto expect = [&](const char *step, const QString &status, bool starting, bool capturing, bool metering) {
        const QJsonObject w = waveform();
        EXPECT_EQ(w.value(QStringLiteral("status")).toString(), status) << step;
        EXPECT_EQ(w.value(QStringLiteral("captureStarting")).toBool(), starting) << step;
        EXPECT_EQ(w.value(QStringLiteral("captureActive")).toBool(), capturing) << step;
        EXPECT_EQ(w.value(QStringLiteral("meterActive")).toBool(), metering) << step;
        EXPECT_FALSE(w.value(QStringLiteral("available")).toBool()) << step;
    };
    QJsonObject w = waveform();
    EXPECT_EQ(w.value(QStringLiteral("enabled")).toBool(), false);
    EXPECT_EQ(w.value(QStringLiteral("startAttempts")).toInteger(-1), 0);
    expect("off", QStringLiteral("Live waveform is off."), false, false, false);

    // A stream that delivers no buffers, so only the controller's own states show.
    SimulatedAudioCapture::Configuration capture;
    capture.access = SimulatedAudioCapture::Access::granted;
    capture.signal = SimulatedAudioCapture::Signal::none;
    // The later change to capture only counts once setConfiguration() is called again, as is done
    // below for the revoked access.
    m_host.audioCapture().setConfiguration(capture);
    Preferences p;
    p.showLiveWaveform = true;
    // The control refers to the store and must go first. The old store is then destroyed before
    // its successor is constructed, because plain assignment would let two stores share the same
    // host and data directory for a moment.
    m_control.reset();
    m_store.reset();
    // The capture asks only with a usage description in the bundle.
    m_store = std::make_unique<Store>(
        m_host.platform(), m_time, m_time, *m_paths,
        BundleInfo(QVariantMap{{QStringLiteral("NSScreenCaptureUsageDescription"), QStringLiteral("Levels only.")}}));
    // Set before start(), so the waveform is already enabled when the store starts and the first
    // attempt is counted without any playback.
    m_store->setPreferences(p);
    m_store->start();
    control();
    w = waveform();
    EXPECT_EQ(w.value(QStringLiteral("enabled")).toBool(), true);
    EXPECT_EQ(w.value(QStringLiteral("startAttempts")).toInteger(-1), 1);
    // Nothing plays yet: the capture waits for playback.
    expect("waiting for playback", QStringLiteral("Waiting for system audio."), false, false, false);
    MediaState playing;
    playing.title = QStringLiteral("Song");
    playing.available = true;
    playing.isPlaying = true;
    // Playback sets the capture going, but the start is only requested here. Its completion is
    // queued on the virtual scheduler, which leaves the "starting" state visible until
    // runPending().
    MediaControllerTestAccess::applyRemote(m_store->media(), playing, 1.0);
    expect("starting", QStringLiteral("Starting system audio levels\u2026"), true, false, false);

    m_time.runPending();
    expect("started", QStringLiteral("Waiting for system audio."), false, true, true);
    // The stream runs but delivers nothing, so after 50 ms of silence the status gains its second
    // sentence while capture and meter remain active.
    m_time.advance(50ms);
    expect("no bins", QStringLiteral("Waiting for system audio. Some protected audio cannot be measured."), false, true,
           true);

    capture.access = SimulatedAudioCapture::Access::denied;
    m_host.audioCapture().setConfiguration(capture);
    // Losing access causes no change by itself in this test; it is noticed within the next second
    // of virtual time, after which all three activity flags are down.
    m_time.advance(1s);
    expect("access revoked", AudioWaveformController::accessText(), false, false, false);
    // Lets the queued work run before the host's streams are counted, since the controller's flags
    // alone do not show that the stream has ended.
    m_time.runPending();
    EXPECT_EQ(m_host.audioCapture().streamsRunning(), 0) << "the stream was stopped";
}
