/*
 * Drives DevelopmentCommands with JSON bodies and checks the refusal that comes back, where an
 * empty one means the command was accepted. A started store stands behind the command table, so
 * the tests also look at what became of the tray, the timer or the notification queue. files.add
 * may answer later and is sent through answered(), which runs the event loop until the reply
 * arrives; the other commands reply within the call and use run(). Messages are compared word for
 * word, so changing one means changing it here too.
 */
#include "Control/DevelopmentCommands.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/ActivityTray.h"
#include "Store/Store.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/Store/StoreFixture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using ControlError = DevelopmentCommands::ControlError;

class ActivityCommandsTest : public StoreFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_files = m_root.path() + QStringLiteral("/files");
        ASSERT_TRUE(QDir().mkpath(m_files + QStringLiteral("/folder")));
        startStore();
        // The table is built on *m_store, so startStore() has to come first.
        m_table = std::make_unique<DevelopmentCommands>(*m_store, nullptr);
    }

    DevelopmentCommands::Refusal run(const QString &action, QJsonObject body = {}) const
    {
        return m_table->dispatch(action, body);
    }
    // A command whose answer may come later (adding files is checked on the tray's workers).
    DevelopmentCommands::Refusal answered(const QString &action, QJsonObject body = {}) const
    {
        // Two layers of optional: the outer one tells whether an answer has come, the inner one
        // whether it is a refusal. The callback shares ownership, so an answer that arrives after
        // the wait has given up still writes to a live object and not to a local that is gone.
        auto answer = std::make_shared<std::optional<DevelopmentCommands::Refusal>>();
        m_table->dispatch(action, body, [answer](const DevelopmentCommands::Refusal &refusal) { *answer = refusal; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer->has_value(); }, 10000)) << "no answer";
        // After a timeout the caller gets a refusal instead of an empty value, which would read as
        // success.
        return answer->value_or(ControlError::failed(QStringLiteral("no answer")));
    }
    QString file(const QString &name)
    {
        PrivateFiles::writeFile(m_files + u'/' + name, "content");
        return m_files + u'/' + name;
    }
    ActivityController &activities() const { return m_store->activities(); }

    QString m_files;
    std::unique_ptr<DevelopmentCommands> m_table;
};

QJsonObject paths(const QStringList &list) { return {{QStringLiteral("paths"), QJsonArray::fromStringList(list)}}; }

} // namespace

TEST_F(ActivityCommandsTest, FilesAreAddedByAbsolutePathAllOrNothing)
{
    const QString a = file(QStringLiteral("a.txt"));
    // Despite its name, also the expected answer for a missing list, an empty one, and one with an
    // element that is not a string.
    const ControlError tooMany = ControlError::invalid(QStringLiteral("Provide 1 to 100 absolute file paths."));
    const ControlError unusable = ControlError::invalid(QStringLiteral("Choose existing, readable regular files."));
    QStringList hundredAndOne;
    // The same path 101 times. Entries have to be counted before duplicates are merged, or this
    // list would shrink to one acceptable file.
    for (int i = 0; i < 101; ++i)
        hundredAndOne.append(a);
    // Each row must be refused with its own error and leave the tray empty. The long path is a
    // slash and 4096 letters, hence 4097 bytes. The last row holds the all-or-nothing rule: a.txt
    // alone would be accepted, but the missing file beside it must keep it out.
    const struct
    {
        const char *what;
        QJsonObject body;
        ControlError error;
    } refused[] = {
        {"no paths", {}, tooMany},
        {"an empty list", paths({}), tooMany},
        {"101 paths", paths(hundredAndOne), tooMany},
        {"a number among them", {{QStringLiteral("paths"), QJsonArray{a, 5}}}, tooMany},
        {"a relative path", paths({QStringLiteral("files/a.txt")}),
         ControlError::invalid(QStringLiteral("Use absolute file paths, optionally starting with ~."))},
        {"a NUL byte", paths({a + QChar(0)}),
         ControlError::invalid(QStringLiteral("A file path is invalid or too long."))},
        {"a path of 4097 bytes", paths({u'/' + QString(4096, u'a')}),
         ControlError::invalid(QStringLiteral("A file path is invalid or too long."))},
        {"a folder", paths({m_files + QStringLiteral("/folder")}), unusable},
        // Kernel files that stat calls regular: reading them reads process memory or kernel state.
        {"process memory", paths({QStringLiteral("/proc/self/mem")}), unusable},
        {"a kernel setting", paths({QStringLiteral("/proc/sys/kernel/hostname")}), unusable},
        {"a device", paths({QStringLiteral("/dev/zero")}), unusable},
        {"one missing file among good ones", paths({a, m_files + QStringLiteral("/missing.txt")}), unusable},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answered(QStringLiteral("files.add"), c.body), c.error);
        EXPECT_TRUE(activities().tray().files().isEmpty());
    }

    // The second path leads through folder/.. back to a.txt, so both name one file. The tray gets
    // a single entry under the plain path, and the duplicate is not an error.
    EXPECT_EQ(answered(QStringLiteral("files.add"), paths({a, m_files + QStringLiteral("/folder/../a.txt")})),
              std::nullopt);
    ASSERT_EQ(activities().tray().files().size(), 1);
    EXPECT_EQ(activities().tray().files()[0].url, QUrl::fromLocalFile(a));

    // A tilde names the home folder.
    const QString home = QDir::homePath();
    // Tried just where the home folder can be written to. The random UUID in the name keeps the
    // test from overwriting a file that is already there.
    if (QFileInfo(home).isDir() && QFileInfo(home).isWritable()) {
        const QString name = QStringLiteral(".tessaryn-command-test-") + Json::uuidText(QUuid::createUuid());
        PrivateFiles::writeFile(home + u'/' + name, "content");
        // EXPECT rather than ASSERT, so that the test goes on to remove its file from the home
        // folder even when a check fails.
        EXPECT_EQ(answered(QStringLiteral("files.add"), paths({QStringLiteral("~/") + name})), std::nullopt);
        EXPECT_EQ(activities().tray().files().size(), 2);
        QFile::remove(home + u'/' + name);
    }
}

TEST_F(ActivityCommandsTest, RemovingNeedsAnIdOfTheTrayAndFailuresOfTheControllerAre500)
{
    ASSERT_EQ(answered(QStringLiteral("files.add"), paths({file(QStringLiteral("a.txt"))})), std::nullopt);
    const QUuid id = activities().tray().files()[0].id;

    // An id that is no UUID is invalid, a well-formed one that the tray does not hold is missing,
    // and the tray's own id is accepted in lower case too, so ids are compared as values and not
    // as text.
    EXPECT_EQ(run(QStringLiteral("files.remove"), {{QStringLiteral("id"), QStringLiteral("not-a-uuid")}}),
              ControlError::invalid(QStringLiteral("File id is required.")));
    EXPECT_EQ(run(QStringLiteral("files.remove"), {{QStringLiteral("id"), Json::uuidText(QUuid::createUuid())}}),
              ControlError::missing(QStringLiteral("That tray file no longer exists.")));
    EXPECT_EQ(run(QStringLiteral("files.remove"), {{QStringLiteral("id"), Json::uuidText(id).toLower()}}),
              std::nullopt);
    EXPECT_TRUE(activities().tray().files().isEmpty());

    // A save that fails surfaces through the revision guard, even when it repeats the text shown.
    ASSERT_EQ(answered(QStringLiteral("files.add"), paths({file(QStringLiteral("b.txt"))})), std::nullopt);
    // Opening the data directory to others makes the next save fail, and setting 0700 again lets
    // it succeed. The failure thus comes from the store itself, without an injected error.
    PrivateFiles::setMode(dataDirectory(), 0755);
    const DevelopmentCommands::Refusal first = run(QStringLiteral("files.clear"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->status(), 500);
    EXPECT_EQ(first->message,
              QStringLiteral("Could not save activity-tray.json: You don’t have permission to save the file."));
    // The second failure carries the same text as the first. Judging by whether the message
    // changed would take it for a success. The file is still in the tray afterwards, so a failed
    // save does not clear the list in memory either.
    EXPECT_EQ(run(QStringLiteral("files.clear")), first);
    EXPECT_EQ(activities().tray().files().size(), 1);
    PrivateFiles::setMode(dataDirectory(), 0700);
    EXPECT_EQ(run(QStringLiteral("files.clear")), std::nullopt);
    EXPECT_TRUE(activities().tray().files().isEmpty());
}

TEST_F(ActivityCommandsTest, TimerCommands)
{
    // The range includes both ends and is applied to the value as sent: 0.5 and 86400.5 are
    // refused rather than rounded to 1 or 86400, while 86400 itself starts a timer further down.
    const ControlError duration = ControlError::invalid(QStringLiteral("Timer duration must be 1 to 86400 seconds."));
    // The type is checked before the range, without conversion: the text "30" is no number, and
    // true does not count as 1.
    EXPECT_EQ(run(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), QStringLiteral("30")}}),
              ControlError::invalid(QStringLiteral("seconds must be a finite number.")));
    EXPECT_EQ(run(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), true}}),
              ControlError::invalid(QStringLiteral("seconds must be a finite number.")));
    EXPECT_EQ(run(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 0.5}}), duration);
    EXPECT_EQ(run(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 86400.5}}), duration);
    // No timer has been started yet, as the requests above were all refused, so there is nothing
    // to resume.
    EXPECT_EQ(run(QStringLiteral("timer.resume")),
              ControlError::rejected(QStringLiteral("There is no paused timer to resume.")));

    EXPECT_EQ(run(QStringLiteral("timer.start"), {{QStringLiteral("seconds"), 86400}}), std::nullopt);
    EXPECT_TRUE(activities().timer().state().running);
    // Resuming a running timer is accepted and changes nothing.
    const TimerState running = activities().timer().state();
    EXPECT_EQ(run(QStringLiteral("timer.resume")), std::nullopt);
    EXPECT_EQ(activities().timer().state(), running);

    EXPECT_EQ(run(QStringLiteral("timer.pause")), std::nullopt);
    EXPECT_FALSE(activities().timer().state().running);
    EXPECT_EQ(run(QStringLiteral("timer.resume")), std::nullopt);
    EXPECT_TRUE(activities().timer().state().running);
    EXPECT_EQ(run(QStringLiteral("timer.cancel")), std::nullopt);
    // Cancelling goes back to the default state, not to a paused timer that could be resumed.
    EXPECT_EQ(activities().timer().state(), TimerState());
}

TEST_F(ActivityCommandsTest, NotificationPostChecksItsShortLimitsAndPassesTheTextsAsSent)
{
    const ControlError shortTexts = ControlError::invalid(QStringLiteral("A short title and body are required."));
    const QString title = QStringLiteral("title");
    const QString body = QStringLiteral("body");
    // The body must be present even when there is nothing to say: leaving it out is refused, while
    // an empty string beside a real title is accepted below.
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, QStringLiteral("Hi")}}), shortTexts);
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, 5}, {body, QString()}}), shortTexts);
    // One character over the limit for the title, and in the next line one over for the body; 200
    // and 2000 are accepted below.
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, QString(201, u'a')}, {body, QString()}}), shortTexts);
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, QString()}, {body, QString(2001, u'a')}}), shortTexts);
    // Three spaces pass the length check and are refused for being blank, with a different
    // message.
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, QStringLiteral("   ")}, {body, QString()}}),
              ControlError::invalid(QStringLiteral("Enter a notification title or message.")));
    EXPECT_TRUE(activities().notifications().queue().isEmpty());

    // 200 characters of two code points each are 200 characters.
    const QString accented = QString(200, u'e').replace(u'e', QStringLiteral("e\u0301"));
    // The title is 200 times "e" with a combining accent, so 400 UTF-16 units. Counting with
    // QString::size() would refuse it.
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, accented}, {body, QString(2000, u'b')}}), std::nullopt);
    EXPECT_EQ(run(QStringLiteral("notification.post"), {{title, QStringLiteral("  Ready  ")}, {body, QString()}}),
              std::nullopt);
    ASSERT_EQ(activities().notifications().queue().size(), 2);
    // The newest notification comes first: "Ready" was posted second and stands at index 0,
    // without the spaces around it.
    EXPECT_EQ(activities().notifications().queue()[0].title, QStringLiteral("Ready"));
    EXPECT_EQ(activities().notifications().queue()[1].title, accented);
}
