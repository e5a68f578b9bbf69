/*
 * Checks how an activity controller reads and writes activity-settings.json and
 * activity-timer.json in its data directory. Tests prepare file contents or access modes in a
 * fresh temporary directory, build a controller over it, and compare its state, its last error or
 * notice and the files left on disk. A prepared file has to be written before loadIfNeeded(), as
 * that call is what reads it; calls on the timer such as start(), pause() and cancel() are what
 * make the controller save. Time is virtual, so saved end dates can be compared exactly.
 */
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedNotifications.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The shape the settings accept: 64 lower-case hexadecimal digits. The malformed tokens in the
// tests are derived from it, so each one breaks a single rule.
const QString Token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

class ActivityStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a path
        // that was never created.
        ASSERT_TRUE(m_root.isValid());
        // A child of the temporary root, not the root itself: tests can change its mode freely and
        // put a link to it beside it. It starts as 0700 because saving into a directory open to
        // others is refused.
        m_data = m_root.path() + QStringLiteral("/data");
        PrivateFiles::makeDirectory(m_data, 0700);
    }

    // Each call builds a new controller over the same directory, clock and host, so a second call
    // stands for the next launch of the application and sees what the first one left on disk.
    std::unique_ptr<ActivityController> controller()
    {
        const BundleInfo bundle(QVariantMap{{BundleInfo::BundleIdentifierKey, QStringLiteral("app.tessaryn")}});
        return std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), bundle, m_data);
    }

    QString path(const QString &name) const { return m_data + u'/' + name; }
    void write(const QString &name, const QByteArray &bytes) { PrivateFiles::writeFile(path(name), bytes); }
    // Reads back from disk, not from the controller, so a comparison with it proves that a save
    // took place. Bytes that do not parse as a JSON object give an empty object.
    QJsonObject saved(const QString &name) const
    {
        return QJsonDocument::fromJson(PrivateFiles::readFile(path(name))).object();
    }
    QStringList copies(const QString &name) const
    {
        // The filter takes any suffix after ".recovery.", so a test need not know how a copy is
        // named. Hidden files are included because QDir would otherwise leave out names that start
        // with a dot.
        return QDir(m_data).entryList({name + QStringLiteral(".recovery.*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_root;
    QString m_data;
    VirtualTime m_time;
    // Built from m_time, which therefore has to be declared above it: members are initialised in
    // the order of their declaration.
    SimulatedHost m_host{m_time};
};

QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

double referenceSeconds(const QDateTime &date) { return Json::toReferenceSeconds(date); }

} // namespace

TEST_F(ActivityStorageTest, SettingsAreReadByTheirRulesAndAMalformedTokenIsDropped)
{
    const QString invalidToken = QStringLiteral(
        "The saved notification API token is invalid. Enable the API again to create a new token.");
    // An absent switch or token and an explicit null both give the defaults: off and "Disabled",
    // with no error. A string that breaks the token rules and a value of the wrong JSON type are
    // told apart by their messages, but both leave the links disabled.
    const struct
    {
        const char *what;
        QByteArray bytes;
        bool native;
        QString authorization;
        std::optional<QString> error;
    } cases[] = {
        {"only the switch", R"({"nativeNotificationsEnabled":true})", true, QStringLiteral("Disabled"), {}},
        {"an empty object", "{}", false, QStringLiteral("Disabled"), {}},
        {"nulls",
         R"({"nativeNotificationsEnabled":null,"incomingURLToken":null})",
         false,
         QStringLiteral("Disabled"),
         {}},
        {"a valid token", json({{QStringLiteral("incomingURLToken"), Token}}), false, QStringLiteral("Authorized"), {}},
        {"an upper-case token", json({{QStringLiteral("incomingURLToken"), Token.toUpper()}}), false,
         QStringLiteral("Disabled"), invalidToken},
        {"63 characters", json({{QStringLiteral("incomingURLToken"), Token.left(63)}}), false,
         QStringLiteral("Disabled"), invalidToken},
        {"65 characters", json({{QStringLiteral("incomingURLToken"), QString(Token + u'a')}}), false,
         QStringLiteral("Disabled"), invalidToken},
        {"a number for the token", R"({"incomingURLToken":5})", false, QStringLiteral("Disabled"),
         QStringLiteral("Could not read activity-settings.json: The value for key \"incomingURLToken\" has the "
                        "wrong type. The original will be preserved before replacement.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write(QStringLiteral("activity-settings.json"), c.bytes);
        // A new controller for each row, so that no state or error of the row before can show up
        // in this one.
        auto activities = controller();
        activities->loadIfNeeded();
        EXPECT_EQ(activities->notifications().nativeNotificationsEnabled(), c.native);
        EXPECT_EQ(activities->notifications().incomingURLAuthorization(), c.authorization);
        EXPECT_EQ(activities->lastError(), c.error);
        // The file counts as damaged exactly in the rows that expect an error; a missing or null
        // value is not damage.
        EXPECT_EQ(activities->damagedPersistenceFiles().contains(QStringLiteral("activity-settings.json")),
                  c.error.has_value());
        // The file itself is never changed by reading it.
        EXPECT_EQ(PrivateFiles::readFile(path(QStringLiteral("activity-settings.json"))), c.bytes);
    }
}

TEST_F(ActivityStorageTest, SettingsWithTheLinkTokenThatOthersCanReadAreMadePrivateAtOnce)
{
    const QString name = QStringLiteral("activity-settings.json");
    const QByteArray bytes = json({{QStringLiteral("incomingURLToken"), Token}});
    // Mode 0644 lets the group and others read the token. The content is valid, so the mode is the
    // only thing the controller has to put right.
    PrivateFiles::writeFile(path(name), bytes, 0644);
    auto activities = controller();
    activities->loadIfNeeded();
    EXPECT_EQ(activities->notifications().incomingURLAuthorization(), QStringLiteral("Authorized"));
    EXPECT_EQ(PrivateFiles::modeOf(path(name)), mode_t(0600)) << "at once, not at the next save";
    // The repair is told as a notice. The error stays empty, since the settings were read and the
    // token still counts.
    EXPECT_EQ(activities->lastNotice(),
              QStringLiteral("activity-settings.json could be read by other users of this computer. It is now "
                             "private to you."));
    EXPECT_EQ(activities->lastError(), std::nullopt);
    // Only the mode changes; the bytes are the ones written above.
    EXPECT_EQ(PrivateFiles::readFile(path(name)), bytes);

    // A private file is read without a word.
    auto again = controller();
    again->loadIfNeeded();
    EXPECT_EQ(again->lastNotice(), std::nullopt);
}

TEST_F(ActivityStorageTest, ASavedTimerIsRestoredOnlyWhenItIsConsistent)
{
    const QDateTime now = m_time.now();
    const QString id = QStringLiteral("Tessaryn.timer.0F8FAD5B-D9CB-469F-A165-70867728950E");
    // Builds the saved form of a timer. An end or identifier that is not given is left out of the
    // object, not written as null, and the end is stored as a number of seconds.
    const auto timer = [](bool running, double remaining, double duration, std::optional<QDateTime> endsAt,
                          std::optional<QString> identifier) {
        QJsonObject object{{QStringLiteral("running"), running},
                           {QStringLiteral("remaining"), remaining},
                           {QStringLiteral("duration"), duration}};
        if (endsAt)
            object.insert(QStringLiteral("endsAt"), referenceSeconds(*endsAt));
        if (identifier)
            object.insert(QStringLiteral("notificationIdentifier"), *identifier);
        return json(object);
    };
    // For an invalid row only the valid flag is used; the other three are never looked at. A
    // running timer needs an end that its duration can explain: with 60 s to go, an end 62 s ahead
    // is refused, while one 600 s in the past is accepted, as the time may have run out while the
    // application was closed. The longest duration is 365 days of 86,400 s, which is 31,536,000 s.
    // A paused timer is accepted with a stray end or a malformed identifier, but both are dropped.
    const struct
    {
        const char *what;
        QByteArray bytes;
        bool valid;
        bool running;
        bool keepsEnd;
        bool keepsIdentifier;
    } cases[] = {
        {"running, a minute left", timer(true, 60, 60, now.addSecs(60), id), true, true, true, true},
        {"running, ended in the past", timer(true, 60, 60, now.addSecs(-600), id), true, true, true, true},
        {"running, ending 2 s past its duration", timer(true, 60, 60, now.addSecs(62), id), false, false, false, false},
        {"a year exactly", timer(false, 10, 31'536'000, {}, {}), true, false, false, false},
        {"a year and a second", timer(false, 10, 31'536'001, {}, {}), false, false, false, false},
        {"running with duration 0", timer(true, 0, 0, now, id), false, false, false, false},
        {"stopped with nothing", timer(false, 0, 0, {}, {}), true, false, false, false},
        {"remaining above duration", timer(false, 61, 60, {}, {}), false, false, false, false},
        {"running without an end", timer(true, 60, 60, {}, id), false, false, false, false},
        {"paused with an end date", timer(false, 30, 60, now.addSecs(30), {}), true, false, false, false},
        {"paused with a malformed identifier", timer(false, 30, 60, {}, QStringLiteral("Tessaryn.timer.x")), true,
         false, false, false},
        {"running with a message identifier",
         timer(true, 60, 60, now.addSecs(60), QStringLiteral("Tessaryn.message.0F8FAD5B-D9CB-469F-A165-70867728950E")),
         true, true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path(QStringLiteral("activity-timer.json")));
        write(QStringLiteral("activity-timer.json"), c.bytes);
        auto activities = controller();
        activities->loadIfNeeded();
        const TimerState &restored = activities->timer().state();
        // An inconsistent timer is not repaired in part: the state falls back to the idle default
        // and the file is listed as damaged.
        if (!c.valid) {
            EXPECT_EQ(restored, TimerState());
            EXPECT_EQ(activities->lastError(),
                      QStringLiteral("The saved timer is invalid. Start a new timer to replace it."));
            EXPECT_TRUE(activities->damagedPersistenceFiles().contains(QStringLiteral("activity-timer.json")));
            continue;
        }
        EXPECT_FALSE(activities->lastError().has_value());
        EXPECT_EQ(restored.running, c.running);
        EXPECT_EQ(restored.endsAt.has_value(), c.keepsEnd);
        if (c.keepsIdentifier) {
            EXPECT_EQ(restored.notificationIdentifier, id);
        } else if (c.running) {
            // A running timer always carries a timer identifier, saved at once.
            ASSERT_TRUE(restored.notificationIdentifier.has_value());
            EXPECT_TRUE(ActivityTimer::isTimerNotificationIdentifier(*restored.notificationIdentifier));
            // Compares disk with memory. The replacement identifier was made while loading, and no
            // later call could have saved it.
            EXPECT_EQ(saved(QStringLiteral("activity-timer.json")).value(QStringLiteral("notificationIdentifier")),
                      *restored.notificationIdentifier);
        } else {
            EXPECT_FALSE(restored.notificationIdentifier.has_value());
        }
    }
}

TEST_F(ActivityStorageTest, ADamagedTimerIsCopiedAsideOnceAndThenReplaced)
{
    // JSON cut off in the middle of a value, so parsing fails before any rule about timers
    // applies.
    write(QStringLiteral("activity-timer.json"), "{\"running\": tru");
    auto activities = controller();
    activities->loadIfNeeded();
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("Could not read activity-timer.json: The data couldn’t be read because it isn’t in the "
                             "correct format. The original will be preserved before replacement."));
    EXPECT_EQ(activities->timer().state(), TimerState());

    // Starting a timer is the first save after the failed read, and so the moment when the damaged
    // original has to be copied aside before it is overwritten.
    activities->timer().start(90);
    const QStringList kept = copies(QStringLiteral("activity-timer.json"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(PrivateFiles::readFile(path(kept[0])), QByteArray("{\"running\": tru"));
    EXPECT_EQ(activities->lastNotice(),
              QStringLiteral("The original activity-timer.json was preserved as ") + kept[0] + u'.');
    EXPECT_EQ(saved(QStringLiteral("activity-timer.json")).value(QStringLiteral("duration")).toDouble(), 90);

    // One damage, one copy.
    activities->timer().pause();
    EXPECT_EQ(copies(QStringLiteral("activity-timer.json")).size(), 1);
    EXPECT_FALSE(saved(QStringLiteral("activity-timer.json")).value(QStringLiteral("running")).toBool());
}

TEST_F(ActivityStorageTest, FilesAreSavedOnlyIntoADirectoryPrivateToTheUser)
{
    // Open to others: refused, and nothing is written into it.
    PrivateFiles::setMode(m_data, 0755);
    auto activities = controller();
    activities->timer().start(30);
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("Could not save activity-timer.json: You don’t have permission to save the file."));
    EXPECT_TRUE(PrivateFiles::entries(m_data).isEmpty());
    // A failed save does not undo the start: the timer in memory and the file on disk are allowed
    // to differ.
    EXPECT_TRUE(activities->timer().state().running) << "the countdown runs all the same";

    // A link in the directory's place is not followed, whatever it leads to.
    PrivateFiles::setMode(m_data, 0700);
    const QString linked = m_root.path() + QStringLiteral("/linked");
    // The link leads to a directory that is private again, so its mode cannot be the cause of the
    // refusal; only the link can.
    ASSERT_TRUE(QFile::link(m_data, linked));
    auto throughLink = std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), BundleInfo(), linked);
    // Cancelling saves even when no timer is running, which makes it a simple way to force a
    // write.
    throughLink->timer().cancel();
    ASSERT_TRUE(throughLink->lastError().has_value());
    EXPECT_TRUE(throughLink->lastError()->startsWith(QStringLiteral("Could not save activity-timer.json: ")));
    // Looks in the link's target: had the link been followed, the file would have appeared here.
    EXPECT_TRUE(PrivateFiles::entries(m_data).isEmpty());

    // A private directory takes the file, readable by its owner only, and no temporary is left.
    activities->timer().cancel();
    EXPECT_EQ(PrivateFiles::entries(m_data), QStringList{QStringLiteral("activity-timer.json")});
    EXPECT_EQ(PrivateFiles::modeOf(path(QStringLiteral("activity-timer.json"))), mode_t(0600));
}
