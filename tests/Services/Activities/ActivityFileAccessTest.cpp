#include "Base/Json.h"
#include "Platform/Simulated/SimulatedFileAccess.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedSharing.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/TraySharing.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

class ActivityFileAccessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + QStringLiteral("/data");
        m_files = m_root.path() + QStringLiteral("/files");
        PrivateFiles::makeDirectory(m_data, 0700);
        ASSERT_TRUE(QDir().mkpath(m_files));
        m_host.sharing().setPickerChoice(std::nullopt, true);
    }

    std::unique_ptr<ActivityController> controller()
    {
        return std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), BundleInfo(), m_data);
    }
    QUrl file(const QString &name, const QByteArray &bytes = "content")
    {
        PrivateFiles::writeFile(m_files + u'/' + name, bytes);
        return QUrl::fromLocalFile(m_files + u'/' + name);
    }
    QJsonArray savedTray() const
    {
        return QJsonDocument::fromJson(PrivateFiles::readFile(m_data + QStringLiteral("/activity-tray.json"))).array();
    }
    QUrl hardLink(const QUrl &target, const QString &name)
    {
        const QString path = m_files + u'/' + name;
        EXPECT_EQ(::link(QFile::encodeName(target.toLocalFile()).constData(), QFile::encodeName(path).constData()), 0);
        return QUrl::fromLocalFile(path);
    }
    // The drops made so far are applied.
    static ::testing::AssertionResult settled(ActivityTray &tray)
    {
        if (QTest::qWaitFor([&] { return !tray.isAddingFiles(); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the drop was never applied";
    }
    // The actions asked for so far have had their files checked and went ahead or failed.
    static ::testing::AssertionResult acted(ActivityTray &tray)
    {
        if (QTest::qWaitFor([&] { return !tray.isPreparingAction(); }, 10000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the action never went ahead";
    }
    QByteArray savedBytes() const { return PrivateFiles::readFile(m_data + QStringLiteral("/activity-tray.json")); }
    // The tray's entries as the program has always written them.
    static QByteArray expectedBytes(const QList<TrayFile> &files)
    {
        QJsonValue encoded;
        EXPECT_TRUE(Json::encodeValue(files, &encoded));
        return QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact);
    }
    SimulatedFileAccess &access() { return m_host.fileAccess(); }

    QTemporaryDir m_root;
    QString m_data;
    QString m_files;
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

TEST_F(ActivityFileAccessTest, EachEntryHoldsOneAccessFromAddingUntilItLeavesTheTray)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    auto activities = controller();

    // The same file twice in one import: one entry, one access.
    activities->tray().addFiles({a, b, a, QUrl::fromLocalFile(m_files + QStringLiteral("/missing.txt"))});
    ASSERT_EQ(activities->tray().files().size(), 2);
    EXPECT_EQ(access().openAccessCount(a.toLocalFile()), 1);
    EXPECT_EQ(access().openAccessCount(b.toLocalFile()), 1);
    EXPECT_EQ(access().openAccessCount(), 2) << "the failed file's access was closed";

    // A security-scoped bookmark is stored and saved with the entry.
    ASSERT_TRUE(activities->tray().files()[0].bookmarkData.has_value());
    EXPECT_TRUE(
        QJsonDocument::fromJson(*activities->tray().files()[0].bookmarkData)[QStringLiteral("scoped")].toBool());
    EXPECT_TRUE(savedTray()[0].toObject().contains(QStringLiteral("bookmarkData")));

    // Refreshing replaces the held access; removing and clearing close it.
    activities->tray().addFiles({a});
    EXPECT_EQ(access().openAccessCount(), 2);
    activities->tray().removeFile(activities->tray().files()[0].id);
    EXPECT_EQ(access().openAccessCount(a.toLocalFile()), 0);
    activities->tray().clearFiles();
    EXPECT_EQ(access().openAccessCount(), 0);
    EXPECT_EQ(access().unbalancedStops(), 0);

    // Without security scope a plain bookmark does; a bookmark that cannot be made at all skips the file.
    access().setSecurityScope(false);
    activities->tray().addFiles({a});
    ASSERT_EQ(activities->tray().files().size(), 1);
    EXPECT_FALSE(
        QJsonDocument::fromJson(*activities->tray().files()[0].bookmarkData)[QStringLiteral("scoped")].toBool());
    access().setBookmarkError(QStringLiteral("The volume is read-only."));
    activities->tray().addFiles({b});
    EXPECT_EQ(activities->tray().files().size(), 1);
    EXPECT_EQ(activities->lastError(), QStringLiteral("b.txt: The volume is read-only."));

    activities->start();
    activities->stop();
    EXPECT_EQ(access().openAccessCount(), 0) << "stop closes the tray's accesses";
    EXPECT_EQ(access().unbalancedStops(), 0);
}

TEST_F(ActivityFileAccessTest, ARemovedFileResolvesAsMissingAndAMovedInodeIsBookmarkedAgain)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    {
        auto activities = controller();
        activities->tray().addFiles({a, b});
        activities->stop();
    }
    const QByteArray before = savedTray()[1].toObject()[QStringLiteral("bookmarkData")].toString().toLatin1();

    // a.txt is deleted; b.txt is replaced by another file (another inode) under its name.
    ASSERT_TRUE(QFile::remove(a.toLocalFile()));
    const QString replacement = m_files + QStringLiteral("/b-new.txt");
    PrivateFiles::writeFile(replacement, "new content");
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(b.toLocalFile()).constData()),
              0);

    auto activities = controller();
    activities->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activities->tray().isRestoringFileAccess(); }));
    ASSERT_EQ(activities->tray().files().size(), 2);
    const TrayFile gone = activities->tray().files()[0];
    EXPECT_FALSE(gone.isAvailable);
    EXPECT_EQ(gone.accessError, QStringLiteral("No such file or directory. Add this file again to restore access."));
    EXPECT_TRUE(activities->tray().files()[1].isAvailable);
    // Both changes are saved: the stale bookmark was made again.
    EXPECT_FALSE(savedTray()[0].toObject()[QStringLiteral("isAvailable")].toBool());
    EXPECT_NE(savedTray()[1].toObject()[QStringLiteral("bookmarkData")].toString().toLatin1(), before);
    EXPECT_EQ(access().openAccessCount(), 1);

    // Opening the missing file opens nothing and names it.
    activities->tray().openFile(gone.id);
    EXPECT_TRUE(activities->tray().isPreparingAction()) << "the file is checked on the worker";
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("a.txt: No such file or directory. Add this file again to restore access."));
    EXPECT_TRUE(m_host.urlOpener().opened().isEmpty());
    activities->tray().openFile(activities->tray().files()[1].id);
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_EQ(m_host.urlOpener().opened(), QList<QUrl>{b});
    activities->tray().openFile(QUuid::createUuid());
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_EQ(activities->lastError(), QStringLiteral("This file is no longer in the tray."));
    activities->stop();
    EXPECT_EQ(access().openAccessCount(), 0);
}

TEST_F(ActivityFileAccessTest, SharingTakesEveryFileOrNoneAndHoldsItsOwnAccessUntilTheShareEnds)
{
    QWindow window;
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    auto activities = controller();

    activities->sharing().shareFiles(&window, QRect(0, 0, 20, 20));
    EXPECT_EQ(activities->lastError(), QStringLiteral("Add at least one file to the tray before sharing."));
    activities->sharing().shareFiles(nullptr, QRect());
    EXPECT_EQ(activities->lastError(), QStringLiteral("The share sheet needs a view in an open window."));

    activities->tray().addFiles({a, b});
    activities->sharing().shareFiles(&window, QRect(0, 0, 20, 20));
    EXPECT_TRUE(activities->sharing().isSharing()) << "while the files are checked";
    ASSERT_TRUE(acted(activities->tray()));
    ASSERT_EQ(m_host.sharing().pickers().size(), 1);
    SimulatedSharingPicker *picker = m_host.sharing().pickers()[0];
    EXPECT_EQ(picker->items(), (QList<QUrl>{a, b}));
    EXPECT_TRUE(activities->sharing().isSharing());
    EXPECT_EQ(access().openAccessCount(), 4) << "the tray's two and the share's two";

    // One share at a time; a nearby transfer is refused without opening anything.
    activities->sharing().airDropFiles();
    EXPECT_EQ(activities->lastError(), QStringLiteral("Finish the current share before starting another."));
    EXPECT_EQ(access().openAccessCount(), 4);

    // The tray may change during the share; the share keeps its own access.
    activities->tray().removeFile(activities->tray().files()[0].id);
    EXPECT_EQ(access().openAccessCount(a.toLocalFile()), 1);

    // Closing the picker without a choice ends the share.
    picker->choose(nullptr);
    EXPECT_FALSE(activities->sharing().isSharing());
    EXPECT_EQ(access().openAccessCount(), 1);

    // A chosen service that fails reports it and releases the accesses.
    SimulatedSharingService *mail = m_host.sharing().service(QStringLiteral("Mail"));
    mail->setAnswer(SimulatedSharingService::Answer::failed, QStringLiteral("The message could not be sent."));
    m_host.sharing().setPickerChoice(QStringLiteral("Mail"));
    activities->sharing().shareFiles(&window, QRect(0, 0, 20, 20));
    ASSERT_TRUE(acted(activities->tray()));
    m_time.runPending();
    EXPECT_EQ(mail->performed().size(), 1);
    EXPECT_EQ(activities->lastError(), QStringLiteral("Sharing failed: The message could not be sent."));
    EXPECT_FALSE(activities->sharing().isSharing());
    EXPECT_EQ(access().openAccessCount(), 1);

    // A late report from a share that already ended changes nothing.
    const quint64 failures = activities->failureRevision();
    mail->finish(false);
    EXPECT_EQ(activities->failureRevision(), failures);

    // This host cannot send to a nearby device.
    activities->sharing().airDropFiles();
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("Sending to a nearby device is unavailable. Try Share or Show in Folder."));
    EXPECT_EQ(access().openAccessCount(), 1);

    // One unusable file stops the whole share and names the file.
    activities->tray().addFiles({a});
    ASSERT_TRUE(QFile::remove(b.toLocalFile()));
    const int pickers = m_host.sharing().pickers().size();
    activities->sharing().shareFiles(&window, QRect(0, 0, 20, 20));
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_FALSE(activities->sharing().isSharing());
    EXPECT_EQ(m_host.sharing().pickers().size(), pickers);
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("b.txt: No such file or directory. Add this file again to restore access."));

    // Stop ends a share under way and closes everything.
    m_host.sharing().setPickerChoice(std::nullopt, true);
    activities->tray().removeFile(activities->tray().files()[0].id);
    activities->sharing().shareFiles(&window, QRect(0, 0, 20, 20));
    ASSERT_TRUE(acted(activities->tray()));
    EXPECT_TRUE(activities->sharing().isSharing());
    activities->stop();
    EXPECT_FALSE(activities->sharing().isSharing());
    EXPECT_EQ(access().openAccessCount(), 0);
    EXPECT_EQ(access().unbalancedStops(), 0);
}

TEST_F(ActivityFileAccessTest, TheRestoreAtStartLeavesEntriesActedOnMeanwhileAsTheActionMadeThem)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl c = file(QStringLiteral("c.txt"));
    const QUrl d = file(QStringLiteral("d.txt"));
    {
        auto activities = controller();
        activities->tray().addFiles({a, b, c, d});
        activities->stop();
    }
    ASSERT_TRUE(QFile::remove(a.toLocalFile()));
    ASSERT_TRUE(QFile::remove(b.toLocalFile()));

    // The checks run on a worker. Before their outcome arrives a.txt comes back and is added
    // again, and c.txt leaves the tray; whichever the worker saw, the actions stand.
    auto activities = controller();
    activities->start();
    EXPECT_TRUE(activities->tray().isRestoringFileAccess());
    file(QStringLiteral("a.txt"));
    activities->tray().addFiles({a});
    activities->tray().removeFile(activities->tray().files()[2].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !activities->tray().isRestoringFileAccess(); }));

    const QList<TrayFile> &files = activities->tray().files();
    ASSERT_EQ(files.size(), 3);
    EXPECT_TRUE(files[0].isAvailable) << "a.txt keeps what adding it again gave it";
    EXPECT_FALSE(files[1].isAvailable) << "b.txt, untouched since, takes the outcome";
    EXPECT_TRUE(files[2].isAvailable);
    EXPECT_TRUE(savedTray()[0].toObject()[QStringLiteral("isAvailable")].toBool());
    EXPECT_FALSE(savedTray()[1].toObject()[QStringLiteral("isAvailable")].toBool());
    EXPECT_EQ(access().openAccessCount(a.toLocalFile()), 1);
    EXPECT_EQ(access().openAccessCount(c.toLocalFile()), 0) << "the removed entry's restored access was closed";
    EXPECT_EQ(access().openAccessCount(), 2);

    // Stopping while a restore runs drops it with every access it opened.
    activities->stop();
    activities->start();
    activities->stop();
    QTest::qWait(50);
    EXPECT_EQ(access().openAccessCount(), 0);
    EXPECT_EQ(access().unbalancedStops(), 0);
}

// Files dropped onto the panel: checked on the tray's worker, applied later in the order they
// were dropped, matched with what the tray holds by the identity it keeps for each entry, and
// saved in the tray's one format.

TEST_F(ActivityFileAccessTest, DropsAreAppliedLaterInTheOrderTheyWereMadeAndFindTheFilesTheTrayHolds)
{
    const QUrl held = file(QStringLiteral("held.txt"));
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    const QUrl c = file(QStringLiteral("c.txt"));
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    tray.addFiles({held});
    const QUuid heldId = tray.files().at(0).id;
    int published = 0;
    QObject::connect(&tray, &ActivityTray::filesChanged, activities.get(), [&] { ++published; });
    QStringList reported;
    QObject::connect(activities.get(), &ActivityController::lastErrorChanged, activities.get(),
                     [&](const std::optional<QString> &error) { reported.append(error.value_or(QString())); });

    tray.addFilesInBackground({a, b, QUrl::fromLocalFile(m_files + QStringLiteral("/missing.txt"))});
    // The second drop names a file of the first through a hard link, and the held one through a
    // path with "..": both refresh their entries rather than adding new ones.
    tray.addFilesInBackground({hardLink(a, QStringLiteral("a-link.txt")), c,
                               QUrl::fromLocalFile(m_files + QStringLiteral("/sub/../held.txt"))});
    EXPECT_TRUE(tray.isAddingFiles());
    EXPECT_EQ(urlsOf(tray.files()), QList<QUrl>{held}) << "a drop is applied in a later turn, not in the call";
    EXPECT_EQ(published, 0);

    ASSERT_TRUE(settled(tray));
    EXPECT_EQ(published, 2);
    EXPECT_EQ(urlsOf(tray.files()),
              (QList<QUrl>{held, QUrl::fromLocalFile(m_files + QStringLiteral("/a-link.txt")), b, c}));
    EXPECT_EQ(tray.files().at(0).id, heldId);
    EXPECT_EQ(tray.files().at(1).name, QStringLiteral("a-link.txt"));
    // The second drop, added, settles what the first one reported.
    EXPECT_EQ(reported, (QStringList{QStringLiteral("missing.txt: No such file or directory"), QString()}));
    EXPECT_EQ(activities->lastError(), std::nullopt);
    EXPECT_EQ(access().openAccessCount(), 4) << "one access per entry";
    EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
    activities->stop();
    EXPECT_EQ(access().unbalancedStops(), 0);
}

TEST_F(ActivityFileAccessTest, ADropUnderWayWhenTheTrayIsClearedAddsNothingAndClosesItsAccesses)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    tray.addFiles({file(QStringLiteral("held.txt"))});

    tray.addFilesInBackground({a});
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

TEST_F(ActivityFileAccessTest, ATrayThatGoesWithDropsUnderWayLeavesTheirChecksBehind)
{
    // The checks touch the disk, which a hung mount can hold: the tray goes without them, and
    // what they hand back later reaches nothing (the sanitizers see any use of the gone tray).
    QList<QUrl> urls;
    for (int i = 0; i < 400; ++i)
        urls.append(file(QStringLiteral("f%1.txt").arg(i)));
    auto activities = controller();
    for (int i = 0; i < 4; ++i)
        activities->tray().addFilesInBackground(urls);
    EXPECT_TRUE(activities->tray().isAddingFiles());
    activities->stop();
    activities.reset();
    QTest::qWait(300);
    EXPECT_EQ(access().unbalancedStops(), 0);
}

TEST_F(ActivityFileAccessTest, AFileHeldSinceTheLastLaunchIsKnownByItsLinksAndForgottenOnceRemoved)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    QUuid first;
    {
        auto activities = controller();
        activities->tray().addFiles({a});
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
    tray.removeFile(first);
    tray.addFilesInBackground({a});
    ASSERT_TRUE(settled(tray));
    ASSERT_EQ(tray.files().size(), 1);
    EXPECT_NE(tray.files().at(0).id, first);
    activities->stop();
}

TEST_F(ActivityFileAccessTest, TheSavedTrayIsTheJsonOfItsEntriesAfterEveryKindOfChange)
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
    const struct
    {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"start-up check",
         [&] {
             activities->start();
             ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.isRestoringFileAccess(); }));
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
             access().setSecurityScope(false);
             tray.addFiles({a});
         }},
        {"clear", [&] { tray.clearFiles(); }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const QByteArray before = savedBytes();
        step.change();
        EXPECT_NE(savedBytes(), before) << "the step saved nothing";
        EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
    }
    activities->stop();
}

TEST_F(ActivityFileAccessTest, ADropMatchesAnEntryOnlyByWhatTheEntrysFileIsNow)
{
    // Each case leaves the tray holding report.txt, known by its inode since it was added, then
    // changes the files while (or before) notes.txt is dropped.
    const struct
    {
        const char *what;
        // report.txt is known by its inode before the change, from a drop of it.
        bool knownFirst;
        std::function<void(ActivityTray &tray, const QUrl &report, const QUrl &notes)> change;
        // What the tray holds after notes.txt's drop and two more of a.txt: notes.txt beside
        // report.txt, and a.txt once.
        QStringList names;
    } cases[] = {
        {"an editor's save freed the entry's inode and notes.txt has it",
         true,
         [&](ActivityTray &, const QUrl &report, const QUrl &notes) {
             // notes.txt takes the old inode, as a file made after the save may be given it.
             EXPECT_EQ(::link(QFile::encodeName(report.toLocalFile()).constData(),
                              QFile::encodeName(notes.toLocalFile()).constData()),
                       0);
             const QString saved = m_files + QStringLiteral("/.report.txt.new");
             PrivateFiles::writeFile(saved, "saved");
             EXPECT_EQ(
                 std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(report.toLocalFile()).constData()),
                 0);
         },
         {QStringLiteral("report.txt"), QStringLiteral("a.txt"), QStringLiteral("notes.txt")}},
        {"a held entry is removed while the drop is checked",
         false,
         [&](ActivityTray &tray, const QUrl &, const QUrl &notes) {
             PrivateFiles::writeFile(notes.toLocalFile(), "notes");
             tray.addFilesInBackground({notes});
             tray.removeFile(tray.files().at(1).id);
         },
         {QStringLiteral("report.txt"), QStringLiteral("notes.txt"), QStringLiteral("a.txt")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(m_files).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(m_files));
        const QUrl report = file(QStringLiteral("report.txt"));
        const QUrl a = file(QStringLiteral("a.txt"));
        const QUrl notes = QUrl::fromLocalFile(m_files + QStringLiteral("/notes.txt"));
        {
            auto activities = controller();
            activities->tray().addFiles({report, a});
            activities->stop();
        }
        // A launch whose start-up check has not run: the drop learns the held entries.
        auto activities = controller();
        ActivityTray &tray = activities->tray();
        if (c.knownFirst) {
            tray.addFilesInBackground({report});
            ASSERT_TRUE(settled(tray));
        }
        c.change(tray, report, notes);
        ASSERT_TRUE(settled(tray));
        ASSERT_FALSE(tray.files().isEmpty());
        const QUuid reportId = tray.files().at(0).id;
        tray.addFilesInBackground({notes});
        ASSERT_TRUE(settled(tray));
        tray.addFilesInBackground({a});
        ASSERT_TRUE(settled(tray));
        tray.addFilesInBackground({a});
        ASSERT_TRUE(settled(tray));
        QStringList names;
        for (const TrayFile &entry : tray.files())
            names.append(entry.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(tray.files().at(0).id, reportId) << "report.txt keeps its entry";
        EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
        activities->stop();
        EXPECT_EQ(access().openAccessCount(), 0);
    }
}

TEST_F(ActivityFileAccessTest, FilesHandedOverAreSavedBeforeTheyAreCheckedAndSettledByTheCheck)
{
    const QUrl held = file(QStringLiteral("held.txt"));
    const QUrl kept = file(QStringLiteral("kept.txt"));
    const QUrl missing = QUrl::fromLocalFile(m_files + QStringLiteral("/missing.txt"));
    QList<QUuid> ids;
    {
        auto activities = controller();
        ActivityTray &tray = activities->tray();
        tray.addFiles({held});
        ASSERT_TRUE(tray.takeFiles({kept, missing, hardLink(held, QStringLiteral("held-link.txt"))}));
        // Saved as they were handed over, before any check: a quit now keeps them.
        const QJsonArray saved = savedTray();
        ASSERT_EQ(saved.size(), 4);
        for (qsizetype i = 1; i < saved.size(); ++i) {
            const QJsonObject entry = saved.at(i).toObject();
            EXPECT_EQ(entry.value(QStringLiteral("pending")), QJsonValue(true));
            EXPECT_EQ(entry.value(QStringLiteral("isAvailable")), QJsonValue(false));
            ids.append(tray.files().at(i).id);
        }
        EXPECT_EQ(tray.files().at(1).name, QStringLiteral("kept.txt"));
        EXPECT_TRUE(tray.files().at(1).pending.value_or(false));
        // The program quits before the checks are heard.
        activities->stop();
    }
    EXPECT_EQ(access().unbalancedStops(), 0);
    EXPECT_EQ(savedTray().size(), 4);

    // The next start checks them: the kept file takes its place, the missing one goes with a
    // word, and the link to a held file refreshes that file's entry.
    auto activities = controller();
    ActivityTray &tray = activities->tray();
    activities->start();
    ASSERT_TRUE(settled(tray));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tray.isRestoringFileAccess(); }));
    ASSERT_EQ(urlsOf(tray.files()),
              (QList<QUrl>{QUrl::fromLocalFile(m_files + QStringLiteral("/held-link.txt")), kept}));
    const TrayFile &checked = tray.files().at(1);
    EXPECT_EQ(checked.id, ids.at(0));
    EXPECT_TRUE(checked.isAvailable);
    EXPECT_FALSE(checked.pending.has_value());
    EXPECT_EQ(activities->lastError(), QStringLiteral("missing.txt: No such file or directory"));
    EXPECT_EQ(savedBytes(), expectedBytes(tray.files()));
    EXPECT_EQ(access().openAccessCount(), 2) << "one access per entry";

    // Removed while it waits for its check, a handed file stays removed.
    ASSERT_TRUE(tray.takeFiles({file(QStringLiteral("late.txt"))}));
    tray.removeFile(tray.files().constLast().id);
    ASSERT_TRUE(settled(tray));
    EXPECT_EQ(tray.files().size(), 2);
    activities->stop();
    EXPECT_EQ(access().unbalancedStops(), 0);
}
