/*
 * Sends named actions through DevelopmentCommands::dispatch to a real store and, for update
 * actions, to a real Updater on top of a recording framework. An empty result means the command
 * was carried out; otherwise the exact error is compared and the store or the record is checked
 * for side effects. The recording classes write calls into one UpdateRecord and send their values
 * back as signals, which is how the updater learns what it may do. The compact activity test
 * closes the loop through DevelopmentSnapshot: it reads a token from the state, sends it back in a
 * command and reads the state again.
 */
#include "Control/DevelopmentCommands.h"
#include "Control/DevelopmentSnapshot.h"
#include "Platform/SoftwareUpdater.h"
#include "Services/Updates/Updater.h"
#include "Store/Store.h"
#include "TestSupport/JsonBody.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/Store/StoreFixture.h"
#include "TestSupport/UpdaterLaunches.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ControlError = DevelopmentCommands::ControlError;

// An update framework that records what it is told.
struct UpdateRecord
{
    bool canCheck = true;
    bool allowsAutomatic = true;
    int checks = 0;
    // Kept in call order as setting name and value, so tests can check the sequence and not just
    // the final values.
    std::vector<std::pair<QString, bool>> writes;
};

class RecordingUpdaterController final : public SoftwareUpdaterController
{
public:
    explicit RecordingUpdaterController(UpdateRecord &record) : m_record(record) { }
    // The capabilities reach the updater only through these signals, so a test has to set the
    // record's flags before it builds the updater.
    void announceCurrentValues() override
    {
        Q_EMIT canCheckForUpdatesChanged(m_record.canCheck);
        Q_EMIT automaticallyChecksForUpdatesChanged(false);
        Q_EMIT automaticallyDownloadsUpdatesChanged(false);
        Q_EMIT allowsAutomaticUpdatesChanged(m_record.allowsAutomatic);
    }
    std::optional<QString> start() override { return std::nullopt; }
    void checkForUpdates() override { ++m_record.checks; }
    // Records the write and then reports the new value as a signal, so the updater sees the change
    // confirmed.
    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        m_record.writes.emplace_back(QStringLiteral("checks"), enabled);
        Q_EMIT automaticallyChecksForUpdatesChanged(enabled);
    }
    void setAutomaticallyDownloadsUpdates(bool enabled) override
    {
        m_record.writes.emplace_back(QStringLiteral("downloads"), enabled);
        Q_EMIT automaticallyDownloadsUpdatesChanged(enabled);
    }

private:
    // Refers to the record inside RecordingUpdater, which therefore has to outlive the controller.
    // The tests declare the framework before the updater for that reason.
    UpdateRecord &m_record;
};

// Owns the record, so a test can still read it after the controller has been handed over to the
// updater.
class RecordingUpdater final : public SoftwareUpdater
{
public:
    QString name() const override { return QStringLiteral("Recorder"); }
    std::unique_ptr<SoftwareUpdaterController> makeController() override
    {
        return std::make_unique<RecordingUpdaterController>(record);
    }
    UpdateRecord record;
};

// A release launch whose bundle passes the update checks.
Updater::Launch releaseLaunch() { return UpdaterLaunches::release(); }

class DevelopmentDispatchTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The store is made but not started; a test that needs it running starts and stops it
        // itself.
        makeStore();
    }
};

} // namespace

TEST_F(DevelopmentDispatchTest, ActionsMatchExactlyAndUnknownOnesChangeNothing)
{
    DevelopmentCommands commands(*m_store, nullptr);
    // Names differing only in case or by a trailing space are refused like unknown ones; there is
    // no trimming or case folding.
    for (const char *action : {"Expand", "expand ", "EXPAND", "notARow", "system.refreshAudio"}) {
        EXPECT_EQ(commands.dispatch(QString::fromLatin1(action), {}),
                  ControlError::invalid(QStringLiteral("Unknown command action.")))
            << action;
    }
    // Three of the refused names are variants of expand, so a looser match would show up here as
    // an expanded store.
    EXPECT_FALSE(m_store->isExpanded());
    // Arguments that the action does not use are ignored, not refused.
    EXPECT_EQ(commands.dispatch(QStringLiteral("expand"), jsonBody(R"({"unused":[1]})")), std::nullopt);
    EXPECT_TRUE(m_store->isExpanded());
}

TEST_F(DevelopmentDispatchTest, OpeningSettingsPublishesAndAsksTheApplication)
{
    int opened = 0;
    // The hook is set before the command is sent and counts its calls, so both a missing and a
    // repeated request would fail.
    m_store->onOpenSettings = [&] { ++opened; };
    DevelopmentCommands commands(*m_store, nullptr);
    EXPECT_EQ(commands.dispatch(QStringLiteral("settings"), {}), std::nullopt);
    EXPECT_TRUE(m_store->settingsVisible());
    EXPECT_EQ(opened, 1);
}

TEST_F(DevelopmentDispatchTest, UpdateRowsDriveTheUpdaterOnlyWhenItCan)
{
    RecordingUpdater framework;
    auto updater = std::make_unique<Updater>(releaseLaunch(), &framework);
    // Stops here if the updater got no controller, because the commands below would then be
    // refused for an unrelated reason. The updater's status goes into the failure message.
    ASSERT_TRUE(updater->hasController()) << updater->status().toStdString();
    DevelopmentCommands commands(*m_store, updater.get());

    EXPECT_EQ(commands.dispatch(QStringLiteral("updates.check"), {}), std::nullopt);
    EXPECT_EQ(framework.record.checks, 1);

    EXPECT_EQ(commands.dispatch(QStringLiteral("updates.preferences"),
                                jsonBody(R"({"values":{"automaticChecks":true,"automaticDownloads":true}})")),
              std::nullopt);
    // Both switches are written once each, checks before downloads, matching the order of the
    // expected list.
    EXPECT_EQ(framework.record.writes, (std::vector<std::pair<QString, bool>>{{"checks", true}, {"downloads", true}}));

    // A bad value refuses the whole command before anything is written.
    framework.record.writes.clear();
    // The first value is valid and only the second is not, so an implementation that wrote while
    // checking would leave a "checks" entry in the record.
    EXPECT_EQ(commands.dispatch(QStringLiteral("updates.preferences"),
                                jsonBody(R"({"values":{"automaticChecks":false,"automaticDownloads":"no"}})")),
              ControlError::invalid(QStringLiteral("Update preferences must be booleans.")));
    EXPECT_TRUE(framework.record.writes.empty());
}

TEST_F(DevelopmentDispatchTest, UpdateRowsRefuseWhatTheConfigurationCannotDo)
{
    RecordingUpdater framework;
    // Both flags are cleared before the updater exists, as it takes them from the controller's
    // signals.
    framework.record.canCheck = false;
    framework.record.allowsAutomatic = false;
    auto updater = std::make_unique<Updater>(releaseLaunch(), &framework);
    DevelopmentCommands commands(*m_store, updater.get());

    EXPECT_EQ(
        commands.dispatch(QStringLiteral("updates.check"), {}),
        ControlError::rejected(QStringLiteral("The updater is unavailable or already checking. Read fresh state.")));
    // The refusal came from the updater's known state; the framework was not asked.
    EXPECT_EQ(framework.record.checks, 0);
    EXPECT_EQ(
        commands.dispatch(QStringLiteral("updates.preferences"),
                          jsonBody(R"({"values":{"automaticChecks":true,"automaticDownloads":true}})")),
        ControlError::rejected(QStringLiteral("This update configuration does not support automatic installation.")));
    // The request also turned automatic checks on, but refusing the downloads part stops the whole
    // command, so neither switch was written.
    EXPECT_TRUE(framework.record.writes.empty());
    // Turning automatic installation off is always allowed.
    EXPECT_EQ(commands.dispatch(QStringLiteral("updates.preferences"),
                                jsonBody(R"({"values":{"automaticDownloads":false}})")),
              std::nullopt);

    // The updater may be gone by the time a command comes.
    updater.reset();
    // The commands object was given a plain pointer to the updater and has to notice that it is
    // gone. Preferences then answer with a text of their own, while a check uses the same text as
    // for an updater that is busy.
    EXPECT_EQ(
        commands.dispatch(QStringLiteral("updates.preferences"), jsonBody(R"({"values":{"automaticChecks":true}})")),
        ControlError::rejected(QStringLiteral("The updater is off in this launch.")));
    EXPECT_EQ(
        commands.dispatch(QStringLiteral("updates.check"), {}),
        ControlError::rejected(QStringLiteral("The updater is unavailable or already checking. Read fresh state.")));
}

TEST_F(DevelopmentDispatchTest, ACompactItemIsDismissedAndRestoredWithTheTokensOfTheState)
{
    m_store->start();
    // Describes a playing track, which the store then offers as its compact activity.
    MediaState playing;
    playing.title = QStringLiteral("Song");
    playing.artist = QStringLiteral("Artist");
    playing.available = true;
    playing.isPlaying = true;
    playing.duration = 200;
    playing.source = QStringLiteral("Music");
    playing.sourceBundleIdentifier = QStringLiteral("com.example.music");
    playing.contentItemIdentifier = QStringLiteral("track-1");
    // Puts the state into the media controller directly, so no player is needed. Running the
    // pending work afterwards lets the store react before the first snapshot is taken.
    MediaControllerTestAccess::applyRemote(m_store->media(), playing, 1.0);
    m_time.runPending();

    // Builds a new snapshot on each call with the store as its only source. If none can be built,
    // the empty object makes the value checks that follow fail.
    const auto state = [&] {
        DevelopmentSnapshot::Sources sources;
        sources.store = m_store.get();
        return DevelopmentSnapshot::build(sources).value_or(QJsonObject());
    };
    QJsonObject before = state();
    ASSERT_EQ(before.value(QStringLiteral("compactDismissActivity")).toString(), QStringLiteral("media"));
    const QString dismissTarget = before.value(QStringLiteral("compactDismissTarget")).toString();
    ASSERT_FALSE(dismissTarget.isEmpty());
    // Reading the state again gives the same item the same token.
    EXPECT_EQ(state().value(QStringLiteral("compactDismissTarget")).toString(), dismissTarget);

    DevelopmentCommands commands(*m_store, nullptr);
    const auto stale = ControlError::rejected(
        QStringLiteral("This activity is no longer available for that action. Read fresh state."));
    // A well-formed UUID that belongs to no item. It passes the format check, so the refusal is
    // the one for a stale target and not the one for a malformed argument.
    const QJsonObject wrong{{QStringLiteral("target"), QStringLiteral("0F2B3C4D-1111-4222-8333-444455556666")}};
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.dismiss"), wrong), stale);
    // The refused command dismissed nothing.
    EXPECT_EQ(state().value(QStringLiteral("dismissedCompactActivities")).toArray(), QJsonArray());

    const QJsonObject dismiss{{QStringLiteral("target"), dismissTarget}};
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.dismiss"), dismiss), std::nullopt);
    // A dismissal changes the state, so the snapshot is taken again. The item leaves the
    // dismissable side and shows up as the one that can be restored.
    QJsonObject after = state();
    EXPECT_EQ(after.value(QStringLiteral("dismissedCompactActivities")).toArray(), QJsonArray{QStringLiteral("media")});
    EXPECT_EQ(after.value(QStringLiteral("compactRestoreActivity")).toString(), QStringLiteral("media"));
    // A token is used once.
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.dismiss"), dismiss), stale);

    // Restoring uses the restore token from the new state, not the one that dismissed the item.
    const QJsonObject restore{
        {QStringLiteral("target"), after.value(QStringLiteral("compactRestoreTarget")).toString()}};
    // Sent before the valid restore, while there is an item to bring back, so the refusal is due
    // to the token alone.
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.restore"), wrong), stale);
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.restore"), restore), std::nullopt);
    after = state();
    EXPECT_EQ(after.value(QStringLiteral("dismissedCompactActivities")).toArray(), QJsonArray());
    // The key stays in the snapshot with a null value. A missing key would read as undefined and
    // fail this check.
    EXPECT_TRUE(after.value(QStringLiteral("compactRestoreTarget")).isNull());
    // Nothing is left to restore, so the token that worked a moment ago is now stale.
    EXPECT_EQ(commands.dispatch(QStringLiteral("compact.restore"), restore), stale);
    m_store->stop();
}
