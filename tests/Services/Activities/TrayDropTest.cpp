/*
 * Drives an ActivityTray through a real ActivityController, with simulated file access but real
 * files and hard links in a temporary folder. Controllers built one after another in a test share
 * the data folder and the simulated host, so a later one stands for the next launch and finds what
 * the earlier one saved. A background drop finishes only while the event loop runs, so the tests
 * start it, wait with settled(), and then compare entries, identifiers, open accesses and the
 * saved bytes.
 */
#include "Base/MivoJson.h"
#include "Platform/Simulated/SimulatedFileAccess.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

// Files dropped onto the panel: checked on the tray's worker, applied later in the order they
// were dropped, matched with what the tray holds by the identity it keeps for each entry, and
// saved in the tray's one format.

namespace {

class TrayDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works on paths
        // made from an invalid root.
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + QStringLiteral("/data");
        m_files = m_root.path() + QStringLiteral("/files");
        PrivateFiles::makeDirectory(m_data, 0700);
        ASSERT_TRUE(QDir().mkpath(m_files));
    }

    // Each call builds a new controller over the same m_data. Stop the previous one before making
    // the next, as the tests that play several launches do.
    std::unique_ptr<ActivityController> controller()
    {
        return std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), BundleInfo(), m_data);
    }
    QUrl file(const QString &name)
    {
        PrivateFiles::writeFile(m_files + u'/' + name, "content");
        return QUrl::fromLocalFile(m_files + u'/' + name);
    }
    // Gives the file a second name with the same device and inode, so only an identity beyond the
    // path can match the two. The check is an EXPECT because ASSERT macros need a function that
    // returns void.
    QUrl hardLink(const QUrl &target, const QString &name)
    {
        const QString path = m_files + u'/' + name;
        EXPECT_EQ(::link(QFile::encodeName(target.toLocalFile()).constData(), QFile::encodeName(path).constData()), 0);
        return QUrl::fromLocalFile(path);
    }
    // Runs the event loop until the tray reports no drop under way, for ten seconds at most. With
    // nothing pending it succeeds at once, so call it after the drop has been started.
    static ::testing::AssertionResult settled(ActivityTray &tray)
    {
        if (QTest::qWaitFor([&] { return !tray.isAddingFiles(); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the drop was never applied";
    }
    QByteArray savedBytes() const { return PrivateFiles::readFile(m_data + QStringLiteral("/activity-tray.json")); }
    // The tray's entries as the program has always written them.
    static QByteArray expectedBytes(const QList<TrayFile> &files)
    {
        QJsonValue encoded;
        EXPECT_TRUE(MivoJson::encodeValue(files, &encoded));
        // Compact JSON is compared byte for byte, so spacing and the order of keys count as well
        // as the values.
        return QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact);
    }
    SimulatedFileAccess &access() { return m_host.fileAccess(); }

    QTemporaryDir m_root;
    QString m_data;
    QString m_files;
    // Must stay ahead of m_host, which is built from it: members are initialised in the order they
    // are declared.
    VirtualTime m_time;
    SimulatedHost m_host{m_time};
};

QList<QUrl> urlsOf(const QList<TrayFile> &files)
{
    QList<QUrl> urls;
    for (const TrayFile &entry : files)
        urls.append(entry.url);
    return urls;
}

} // namespace

TEST_F(TrayDropTest, DropsAreAppliedLaterInTheOrderTheyWereMadeAndFindTheFilesTheTrayHolds)
{
    const QUrl held = file(QStringLiteral("held.txt"));
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl c = file(QStringLiteral("c.txt"));
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    tray.addFiles({held});
    // Read straight after addFiles, which, unlike a drop, has its entry in place when it returns.
    const QUuid heldId = tray.files().at(0).id;
    int published = 0;
    QObject::connect(&tray, &ActivityTray::filesChanged, activities.get(), [&] { ++published; });

    tray.addFilesInBackground({a, b, QUrl::fromLocalFile(m_files + QStringLiteral("/missing.txt"))});
    // The second drop names a file of the first through a hard link, and the held one through a
    // path with "..": both refresh their entries rather than adding new ones.
    tray.addFilesInBackground({hardLink(a, QStringLiteral("a-link.txt")), c,
                               QUrl::fromLocalFile(m_files + QStringLiteral("/sub/../held.txt"))});
    EXPECT_TRUE(tray.isAddingFiles());
    EXPECT_EQ(urlsOf(tray.files()), QList<QUrl>{held}) << "a drop is applied in a later turn, not in the call";
    EXPECT_EQ(published, 0);

    ASSERT_TRUE(settled(tray));
    // One signal for each drop, not for each file: six paths were offered in two drops.
    EXPECT_EQ(published, 2);
    // The link takes over the place of a.txt and its new name, b.txt keeps its place, and c.txt
    // goes to the end. The folder "sub" is never created, so the path through it reaches held.txt
    // only when ".." is resolved in the text of the path.
    EXPECT_EQ(urlsOf(tray.files()),
              (QList<QUrl>{held, QUrl::fromLocalFile(m_files + QStringLiteral("/a-link.txt")), b, c}));
    EXPECT_EQ(tray.files().at(0).id, heldId);
    EXPECT_EQ(tray.files().at(1).name, QStringLiteral("a-link.txt"));
    // The missing file costs only itself: a.txt and b.txt of the same drop are added, and the
    // later drop without errors leaves the message standing.
    EXPECT_EQ(activities->lastError(), QStringLiteral("missing.txt: No such file or directory"));
    EXPECT_EQ(access().openAccessCount(), 4) << "one access per entry";
    EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
    activities->stop();
    EXPECT_EQ(access().unbalancedStops(), 0);
}

TEST_F(TrayDropTest, ADropUnderWayWhenTheTrayIsClearedAddsNothingAndClosesItsAccesses)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    tray.addFiles({file(QStringLiteral("held.txt"))});

    tray.addFilesInBackground({a});
    // Runs before the event loop has had a turn, so the drop is still pending when the tray is
    // emptied.
    tray.clearFiles();
    ASSERT_TRUE(settled(tray));
    EXPECT_TRUE(tray.files().isEmpty());
    EXPECT_EQ(savedBytes(), QByteArray("[]"));
    EXPECT_EQ(access().openAccessCount(), 0);
    EXPECT_EQ(access().unbalancedStops(), 0);

    // A drop after the clear is applied as usual.
    tray.addFilesInBackground({a});
    ASSERT_TRUE(settled(tray));
    EXPECT_EQ(urlsOf(tray.files()), QList<QUrl>{a});
    activities->stop();
}

TEST_F(TrayDropTest, AFileHeldSinceTheLastLaunchIsKnownByItsLinksAndForgottenOnceRemoved)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    QUuid first;
    {
        auto activities = controller();
        activities->tray().addFiles({a});
        // This identifier has to survive both launches below, although the entry's name changes in
        // each.
        first = activities->tray().files().at(0).id;
        activities->stop();
    }
    // A launch whose start-up check has not run: the held entry's identity is learnt by the drop.
    for (const bool checkedAtStart : {false, true}) {
        SCOPED_TRACE(checkedAtStart ? "after the start-up check" : "before any check");
        auto activities = controller();
        ActivityTray &tray = activities->tray();
        if (checkedAtStart) {
            activities->start();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.isRestoringFileAccess(); }));
        }
        // The names differ because link() fails when the new name already exists, and the first
        // link is still there in the second round.
        const QString link = checkedAtStart ? QStringLiteral("a-2.txt") : QStringLiteral("a-1.txt");
        tray.addFilesInBackground({hardLink(a, link)});
        ASSERT_TRUE(settled(tray));
        ASSERT_EQ(tray.files().size(), 1);
        EXPECT_EQ(tray.files().at(0).id, first);
        EXPECT_EQ(tray.files().at(0).name, link);
        activities->stop();
    }

    // Removed, the file is a new entry when it comes back.
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    tray.addFilesInBackground({a});
    ASSERT_TRUE(settled(tray));
    ASSERT_EQ(tray.files().size(), 1);
    // Removing by the first identifier works only because the drop of a.txt just refreshed the old
    // entry, last known as a-2.txt, instead of adding another.
    tray.removeFile(first);
    tray.addFilesInBackground({a});
    ASSERT_TRUE(settled(tray));
    ASSERT_EQ(tray.files().size(), 1);
    EXPECT_NE(tray.files().at(0).id, first);
    activities->stop();
}

TEST_F(TrayDropTest, TheSavedTrayIsTheJsonOfItsEntriesAfterEveryKindOfChange)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl c = file(QStringLiteral("c.txt"));
    {
        auto activities = controller();
        activities->tray().addFiles({a, b, c});
        activities->stop();
    }
    // The start-up check finds b.txt gone; each later change rewrites some entries and keeps others.
    ASSERT_TRUE(QFile::remove(b.toLocalFile()));
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    // The steps depend on their order. The tray holds a, b, c after the check, then a, b, c-link,
    // then b, c-link, then b, c-link, a, d. An ASSERT inside a step leaves only that lambda, so
    // the loop still goes on.
    const struct
    {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"start-up check",
         [&] {
             activities->start();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.isRestoringFileAccess(); }));
             // A file that is gone keeps its entry and its place, marked as unavailable.
             ASSERT_FALSE(tray.files().at(1).isAvailable);
         }},
        {"refresh through a link", [&] { tray.addFiles({hardLink(c, QStringLiteral("c-link.txt"))}); }},
        {"removal", [&] { tray.removeFile(tray.files().at(0).id); }},
        {"drop",
         [&] {
             tray.addFilesInBackground({a, file(QStringLiteral("d.txt"))});
             ASSERT_TRUE(settled(tray));
         }},
        {"bookmark without scope",
         [&] {
             // a.txt is already held, so adding it again changes no membership; what differs in
             // the saved bytes comes from the entry being refreshed without scope.
             access().setSecurityScope(false);
             tray.addFiles({a});
         }},
        {"clear", [&] { tray.clearFiles(); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        // Read before the step so that a change which is never saved shows up. The file is read
        // again with no further wait, so adding, removing and clearing must have saved by the time
        // they return.
        const QByteArray before = savedBytes();
        step.change();
        EXPECT_NE(savedBytes(), before) << "the step saved nothing";
        EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
    }
    activities->stop();
}
