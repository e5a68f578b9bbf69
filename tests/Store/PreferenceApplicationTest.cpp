/*
 * Drives a PreferenceApplication through reading, applying and saving preferences, then checks the
 * holder, the data directory and the running controllers. HeldPreferences takes the store's place
 * and is read by the application as well as by the panel services. A test changes held.prefs first
 * and then passes the previous value to persist() or applyChanges(), because the application finds
 * the new value in the holder. The fixture builds the application once per test, so what one call
 * records, such as applied() or needsBackup(), is there for the next.
 */
#include "Store/PreferenceApplication.h"

#include "Base/Paths.h"
#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/MediaController.h"
#include "Services/System/HardwareKeyController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Services/Weather/WeatherController.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"
#include "Store/PreferenceHolder.h"
#include "Store/PreferencesFile.h"
#include "Store/PrivateContentGuard.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Store/UptimeDeadlines.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/Store/PlainPanelInputs.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The preference application on its own: the record and the error line it reads and writes are
// plain values the test holds; the controllers it starts are real ones on the simulated host.
namespace {

// One object plays both roles, so a preference saved through setPreferences() lands in the same
// prefs that the peek, the HUDs and the privacy guard read as panel input.
class HeldPreferences final : public PreferenceHolder, public PlainPanelInputs
{
public:
    const Preferences &preferences() const override { return prefs; }
    void setPreferences(const Preferences &preferences) override { prefs = preferences; }
    const std::optional<QString> &lastError() const override { return error; }
    void setLastError(const std::optional<QString> &message) override { error = message; }
    void setLastNotice(const std::optional<QString> &text) override { notice = text; }

    // The error and the notice are kept apart so a test can tell a lasting error from the message
    // about a preserved file.
    std::optional<QString> error;
    std::optional<QString> notice;
};

class PreferenceApplicationTest : public ::testing::Test
{
protected:
    // Members are built in the order of their declaration, not of this list: the directory, the
    // clock and the host have to come before the platform, and the platform before the controllers
    // that take its services.
    PreferenceApplicationTest()
        : platform(host.platform()),
          paths(BundleInfo(QVariantMap()),
                PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(dataDirectory())}})),
          media(time, time, platform),
          system(time, time, platform),
          activities(time, time, platform, BundleInfo(), dataDirectory()),
          weather(time, time, platform.location, BundleInfo(), dataDirectory()),
          waveform(time, time, platform.audioCapture, BundleInfo()),
          travel(time, time, platform.maps, platform.location, BundleInfo(), dataDirectory()),
          mirror(time, time, platform.notificationFeed, platform.access),
          presence(platform, system),
          deadlines(time, time),
          peek(held, deadlines, [] { return false; }),
          huds(held, time, deadlines, nullptr, peek),
          privacy(held, time, {activities, travel, mirror}, presence, huds, platform)
    {
    }

    // Only the root exists at first. A test that needs a file in this subdirectory has to create
    // the directory itself.
    QString dataDirectory() const { return root.path() + QStringLiteral("/data"); }

    // Builds the application on the first call and returns the same one afterwards. A test can
    // therefore prepare files and held.prefs before the application exists.
    PreferenceApplication &application()
    {
        if (!made) {
            made = std::make_unique<PreferenceApplication>(
                held,
                PreferenceApplication::Controllers{media, system, activities, travel, weather, waveform,
                                                   [this]() -> HardwareKeyController & {
                                                       // The key controller is made only when the
                                                       // application asks for it. The fixture keeps
                                                       // ownership, and the returned reference stays valid
                                                       // for later calls.
                                                       if (!keys)
                                                           keys = std::make_unique<HardwareKeyController>(system,
                                                                                                          platform);
                                                       return *keys;
                                                   }},
                platform, paths, presence, privacy, huds);
        }
        return *made;
    }

    // Declared first, so it is removed last, after the services that were given paths inside it
    // are gone.
    QTemporaryDir root;
    VirtualTime time;
    SimulatedHost host{time};
    Platform platform;
    Paths paths;
    HeldPreferences held;
    MediaController media;
    SystemController system;
    ActivityController activities;
    WeatherController weather;
    AudioWaveformController waveform;
    TravelController travel;
    NotificationMirror mirror;
    SessionPresence presence;
    UptimeDeadlines deadlines;
    MediaPeek peek;
    HUDPresentation huds;
    PrivateContentGuard privacy;
    // Declared before the application, which is therefore destroyed first and never outlives the
    // key controller it may have been handed.
    std::unique_ptr<HardwareKeyController> keys;
    std::unique_ptr<PreferenceApplication> made;
};

} // namespace

TEST_F(PreferenceApplicationTest, AnUnreadableFileStartsWithPrivateReadsOffAndIsKeptAsideAtTheNextSave)
{
    // mkpath() leaves the mode to the umask, so the next line sets access for the owner alone.
    ASSERT_TRUE(QDir().mkpath(dataDirectory()));
    PrivateFiles::setMode(dataDirectory(), 0700);
    const QString file = dataDirectory() + u'/' + PreferencesFile::fileName();
    {
        // The inner scope closes the file, which puts the buffered bytes on disk before read()
        // looks for them.
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{not json");
    }

    const PreferenceApplication::Reading reading = application().read();
    EXPECT_FALSE(reading.preferences.enableMedia);
    EXPECT_FALSE(reading.preferences.enableCalendar);
    EXPECT_FALSE(reading.preferences.enablePrivateAPIs);
    EXPECT_EQ(reading.notice, Store::unreadablePreferencesText());
    EXPECT_TRUE(application().needsBackup());
    // read() alone already records its result as the applied value; nothing has been started or
    // saved yet.
    EXPECT_EQ(application().applied(), reading.preferences);

    // The test does the store's part here: it puts the reading into the holder, since persist()
    // saves what the holder has. Old and new are equal, so this save is due to no changed option.
    held.prefs = reading.preferences;
    held.error = reading.notice;
    EXPECT_TRUE(application().persist(reading.preferences));
    EXPECT_FALSE(application().needsBackup());
    // The damaged original is kept beside the new file under the recovery name of every private
    // file, and the notice line says where; the error line stays as it was.
    const QStringList kept =
        QDir(dataDirectory()).entryList(QDir::Files).filter(QStringLiteral("preferences.json.recovery."));
    // Exactly one copy: the backup is made by the save, and needsBackup() is false from then on.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(held.notice, QStringLiteral("The original preferences.json was preserved as ") + kept.first() + u'.');
    EXPECT_EQ(held.error, Store::unreadablePreferencesText());
    // Reading the new file back shows that the save left valid JSON with the held values in place
    // of the damaged bytes.
    const std::optional<Preferences::Recovery> saved = PreferencesFile::read(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->preferences, held.prefs);
}

TEST_F(PreferenceApplicationTest, OnlyTheControllersWhoseOptionsChangedRestart)
{
    held.prefs.enablePrivateAPIs = false;
    held.prefs.enableWeather = true;
    application().applyAtStart();
    ASSERT_TRUE(system.isRunning());
    ASSERT_TRUE(weather.isRunning());
    EXPECT_EQ(application().applied(), held.prefs);
    // The generation grows when the controller is started again, so comparing it reveals a restart
    // that isRunning() alone would miss.
    const qint64 firstRun = system.generation();

    // A change the system controller was not started with leaves it running as it was.
    Preferences old = held.prefs;
    // Flipping the option instead of setting it makes this a real change whatever its default is.
    held.prefs.allowAppleScript = !held.prefs.allowAppleScript;
    held.prefs.enableWeather = false;
    // One call handles two changes with different results: weather stops because its switch went
    // off, while the system controller keeps its generation.
    application().applyChanges(old);
    EXPECT_EQ(system.generation(), firstRun);
    EXPECT_FALSE(weather.isRunning());

    // The private integrations are an option it was started with: it starts anew.
    old = held.prefs;
    held.prefs.enablePrivateAPIs = true;
    application().applyChanges(old);
    // Only growth is checked, so the test does not depend on how many steps a restart adds to the
    // generation.
    EXPECT_GT(system.generation(), firstRun);
    EXPECT_TRUE(system.isRunning());
}

TEST_F(PreferenceApplicationTest, ADevelopmentCopyNeverRegistersAtLoginAndKeepsTheOnboardingOpen)
{
    // No file was written for this test, so the reading starts from a data directory without
    // preferences.
    held.prefs = application().read().preferences;
    const Preferences old = held.prefs;
    held.prefs.launchAtLogin = true;
    // The onboarding mark is flipped so that its return to the old value can be seen.
    held.prefs.completedOnboarding = !old.completedOnboarding;
    // The refused login item makes the whole call report false, and both fields are put back in
    // the holder, not merely left out of the file.
    EXPECT_FALSE(application().persist(old));
    EXPECT_EQ(held.error, Store::launchAtLoginUnavailableText());
    EXPECT_FALSE(held.prefs.launchAtLogin);
    EXPECT_EQ(held.prefs.completedOnboarding, old.completedOnboarding);
    EXPECT_EQ(application().loginItemStatus(), Store::developmentLoginItemStatus());
}
