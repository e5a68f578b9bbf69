/*
 * Drives the activity tray through a controller against real files in a temporary folder and
 * checks what it keeps, saves and reports. Imports go in through addFiles, and the results are
 * read from the tray's list, the controller's last error and notice, and the bytes and modes on
 * disk. Tests that need an earlier session write activity-tray.json before building a controller,
 * because a controller reads that file once. A second controller on the same data folder plays the
 * part of a relaunch, since the folder is the state the two share.
 */
#include "Services/Activities/ActivityTray.h"

#include "Services/Activities/ActivityController.h"
#include "Services/Activities/TrayFileCheck.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

// Controllers are locals of the tests, so they are destroyed before the clock, the platform and
// the temporary folder they were built on.
class ActivityTrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, so no test works
        // on paths under an invalid root.
        ASSERT_TRUE(m_root.isValid());
        m_data = m_root.path() + QStringLiteral("/data");
        m_files = m_root.path() + QStringLiteral("/files");
        // Only the files folder is made. The data folder stays absent so that tests can see the
        // tray create it, or can put something else in its place.
        ASSERT_TRUE(QDir().mkpath(m_files));
    }

    // A new controller on the same data folder, with nothing loaded yet. The clock fills two
    // constructor arguments, so both follow the same virtual time. A test may hold two of these at
    // once to compare a running session with a relaunched one.
    std::unique_ptr<ActivityController> controller()
    {
        return std::make_unique<ActivityController>(m_time, m_time, m_host.platform(), BundleInfo(), m_data);
    }

    // A regular file in the files folder, and its canonical URL.
    QUrl file(const QString &name, const QByteArray &bytes = "content")
    {
        // The name may hold a subfolder, as in "other/b.txt"; the test makes that folder first.
        const QString path = m_files + u'/' + name;
        PrivateFiles::writeFile(path, bytes);
        return QUrl::fromLocalFile(path);
    }
    // Builds the URL from text alone, without touching the disk or resolving links, so it can also
    // name a missing file, a folder or a link.
    QUrl at(const QString &name) const { return QUrl::fromLocalFile(m_files + u'/' + name); }

    QString trayPath() const { return m_data + QStringLiteral("/activity-tray.json"); }
    void writeTray(const QByteArray &bytes)
    {
        // The data directory is private, as the application prepares it.
        if (!QDir(m_data).exists())
            PrivateFiles::makeDirectory(m_data, 0700);
        PrivateFiles::writeFile(trayPath(), bytes);
    }
    // Returns bare names, so callers put m_data in front. Folders are not listed, which is why the
    // test that moves a folder aside has a listing of its own.
    QStringList recoveryCopies() const
    {
        return QDir(m_data).entryList({QStringLiteral("activity-tray.json.recovery.*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir m_root;
    QString m_data;
    QString m_files;
    VirtualTime m_time;
    FakePlatform m_host;
};

// Keeps the tray's order, so comparing the result with a list checks order and count as well as
// membership.
QList<QUrl> urls(const QList<TrayFile> &files)
{
    QList<QUrl> result;
    for (const TrayFile &f : files)
        result.append(f.url);
    return result;
}

// A saved tray of entries f0.txt, f1.txt, … in the folder; the first one marked unavailable.
QByteArray trayOf(qsizetype count, const QString &folder)
{
    // The entries carry no id and no name, and the files are not created, so a test writes f0.txt
    // itself when it needs that entry to match something on disk. A count of 0 gives "[]".
    QJsonArray entries;
    for (qsizetype i = 0; i < count; ++i) {
        QJsonObject entry{
            {QStringLiteral("url"), QUrl::fromLocalFile(folder + QStringLiteral("/f%1.txt").arg(i)).toString()}};
        if (i == 0) {
            entry.insert(QStringLiteral("isAvailable"), false);
            entry.insert(QStringLiteral("accessError"), QStringLiteral("Gone."));
        }
        entries.append(entry);
    }
    return QJsonDocument(entries).toJson(QJsonDocument::Compact);
}

} // namespace

TEST_F(ActivityTrayTest, AddsLocalRegularFilesAndNamesTheFirstThreeThatFailed)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b c.txt"));
    ASSERT_TRUE(QDir().mkpath(m_files + QStringLiteral("/folder")));
    auto activities = controller();
    int published = 0;
    // Counts signals, not files, to show that an import is published as a whole.
    QObject::connect(&activities->tray(), &ActivityTray::filesChanged, activities.get(), [&] { ++published; });

    activities->tray().addFiles({a, at(QStringLiteral("folder")), at(QStringLiteral("missing.txt")),
                                 QUrl(QStringLiteral("https://example.com/web.txt")), b,
                                 QUrl(QStringLiteral("file://server/share/remote.txt"))});

    // Six URLs go in and two stay: the folder is no regular file, missing.txt does not exist,
    // web.txt has a web scheme and remote.txt names another host. Stopping on a wrong size keeps
    // the indexing below in range.
    ASSERT_EQ(activities->tray().files().size(), 2);
    EXPECT_EQ(urls(activities->tray().files()), (QList<QUrl>{a, b}));
    EXPECT_EQ(activities->tray().files()[1].name, QStringLiteral("b c.txt"));
    for (const TrayFile &entry : activities->tray().files()) {
        EXPECT_TRUE(entry.isAvailable);
        EXPECT_FALSE(entry.bookmarkData.has_value());
        EXPECT_FALSE(entry.accessError.has_value());
    }
    EXPECT_NE(activities->tray().files()[0].id, activities->tray().files()[1].id);
    EXPECT_EQ(published, 1);
    // Four files failed; only the first three are listed, in order.
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("folder: ") + TrayFileCheck::regularFileOnlyText()
                  + QStringLiteral("\nmissing.txt: No such file or directory\nweb.txt: ")
                  + TrayFileCheck::localFilesOnlyText());
    // Four refusals raise the revision by one, because they are reported together in a single
    // message.
    EXPECT_EQ(activities->failureRevision(), 1u);

    // What was published is what a new launch reads back.
    auto relaunched = controller();
    // The relaunched controller gets the list from disk alone, so equality shows that the save
    // lost nothing that the comparison covers.
    relaunched->start();
    EXPECT_EQ(relaunched->tray().files(), activities->tray().files());
    EXPECT_FALSE(relaunched->lastError().has_value());
    relaunched->stop();
}

TEST_F(ActivityTrayTest, OnlyLocalFileURLsNamingReadableRegularFilesAreTaken)
{
    const QUrl target = file(QStringLiteral("target.txt"));
    ASSERT_TRUE(QDir().mkpath(m_files + QStringLiteral("/folder")));
    ASSERT_TRUE(QFile::link(target.toLocalFile(), m_files + QStringLiteral("/link.txt")));
    ASSERT_TRUE(QFile::link(m_files + QStringLiteral("/folder"), m_files + QStringLiteral("/folder-link")));
    const QString path = target.path();

    // An accepted case must end up as target.txt however it was spelled; a refused one must leave
    // the tray empty and give exactly this reason. An empty refusal selects the first branch of
    // the checks' outcome, acceptance.
    const struct
    {
        const char *what;
        QUrl url;
        std::optional<QString> refusal; // none: accepted as target.txt
    } cases[] = {
        {"plain path", target, std::nullopt},
        {"localhost in capitals", QUrl(QStringLiteral("file://LOCALHOST") + path), std::nullopt},
        {"parent-directory component", QUrl::fromLocalFile(m_files + QStringLiteral("/folder/../target.txt")),
         std::nullopt},
        {"link to a file, taken as its target", at(QStringLiteral("link.txt")), std::nullopt},
        {"another host", QUrl(QStringLiteral("file://server") + path), TrayFileCheck::localFilesOnlyText()},
        {"query", QUrl(QStringLiteral("file://") + path + QStringLiteral("?x=1")), TrayFileCheck::localFilesOnlyText()},
        {"fragment", QUrl(QStringLiteral("file://") + path + QStringLiteral("#top")),
         TrayFileCheck::localFilesOnlyText()},
        {"user", QUrl(QStringLiteral("file://me@localhost") + path), TrayFileCheck::localFilesOnlyText()},
        {"web link", QUrl(QStringLiteral("https://example.com") + path), TrayFileCheck::localFilesOnlyText()},
        {"folder", at(QStringLiteral("folder")), TrayFileCheck::regularFileOnlyText()},
        {"link to a folder", at(QStringLiteral("folder-link")), TrayFileCheck::regularFileOnlyText()},
        {"device", QUrl::fromLocalFile(QStringLiteral("/dev/null")), TrayFileCheck::regularFileOnlyText()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The URLs must be well formed, so that a refusal comes from the tray's own rule and not
        // from a URL that failed to parse.
        ASSERT_TRUE(c.url.isValid());
        auto activities = controller();
        activities->tray().addFiles({c.url});
        if (c.refusal) {
            EXPECT_TRUE(activities->tray().files().isEmpty());
            // The message names the last path component of the URL as given, so the link to a
            // folder is reported as "folder-link" and not under its target's name.
            EXPECT_EQ(activities->lastError(), lastPathComponent(c.url) + QStringLiteral(": ") + *c.refusal);
        } else {
            ASSERT_EQ(activities->tray().files().size(), 1);
            // Compared with the plain URL, so capitals in the host, the ".." step and the link
            // must all be gone from the stored entry.
            EXPECT_EQ(activities->tray().files()[0].url, target);
            EXPECT_EQ(activities->tray().files()[0].name, QStringLiteral("target.txt"));
            EXPECT_FALSE(activities->lastError().has_value());
        }
        // The cases share one data folder. Without this, an accepted target.txt would be loaded by
        // the next controller and a refused case would no longer find an empty tray.
        QFile::remove(trayPath());
    }
}

TEST_F(ActivityTrayTest, AFileAlreadyInTheTrayIsRefreshedInPlace)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    const QUrl b = file(QStringLiteral("b.txt"));
    ASSERT_TRUE(QFile::link(a.toLocalFile(), m_files + QStringLiteral("/a-link")));
    // A hard link is a second name for the same file and has no target path to resolve, so
    // matching it needs the identity of the file, not its path. The symbolic link above leads back
    // to a.txt by path.
    ASSERT_EQ(::link(QFile::encodeName(a.toLocalFile()).constData(),
                     QFile::encodeName(m_files + QStringLiteral("/a-hard.txt")).constData()),
              0);
    // The saved entry of a lost a.txt: unavailable, with an old bookmark.
    const QUuid id = QUuid::createUuid();
    // Every field differs from what a fresh import of a.txt would give, apart from the URL, so the
    // checks below can tell a refreshed entry from an untouched or a newly made one.
    writeTray(QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("id"), Json::uuidText(id)},
                                                   {QStringLiteral("url"), a.toString()},
                                                   {QStringLiteral("name"), QStringLiteral("old name")},
                                                   {QStringLiteral("bookmarkData"), QStringLiteral("AAEC")},
                                                   {QStringLiteral("isAvailable"), false},
                                                   {QStringLiteral("accessError"), QStringLiteral("Gone.")}}})
                  .toJson());
    auto activities = controller();

    // Given twice in one import, through a link and written with "..": still one entry.
    activities->tray().addFiles(
        {at(QStringLiteral("a-link")), b, QUrl::fromLocalFile(m_files + QStringLiteral("/x/../a.txt"))});
    // Three URLs make two entries, since the link and the ".." spelling both lead to a.txt. The
    // folder x does not exist, so the last URL reaches the file only once ".." is worked out on
    // the text of the path.
    ASSERT_EQ(activities->tray().files().size(), 2);
    // The refresh keeps the saved id and the first place. The name is taken from the file again,
    // and the old bookmark and the error are dropped.
    TrayFile expected{id, a, QStringLiteral("a.txt"), std::nullopt, true, std::nullopt, std::nullopt};
    EXPECT_EQ(activities->tray().files()[0], expected);
    EXPECT_EQ(activities->tray().files()[1].url, b);

    // A hard link is the same file too: the entry keeps its id and place and takes the new name.
    activities->tray().addFiles({at(QStringLiteral("a-hard.txt"))});
    ASSERT_EQ(activities->tray().files().size(), 2);
    EXPECT_EQ(activities->tray().files()[0].id, id);
    EXPECT_EQ(activities->tray().files()[0].url, at(QStringLiteral("a-hard.txt")));
    EXPECT_EQ(activities->tray().files()[0].name, QStringLiteral("a-hard.txt"));
    EXPECT_FALSE(activities->lastError().has_value());

    // Two different files that share a name are two entries.
    ASSERT_TRUE(QDir().mkpath(m_files + QStringLiteral("/other")));
    // This b.txt is another file in another folder, so it is appended although the name is taken:
    // 2 entries become 3.
    activities->tray().addFiles({file(QStringLiteral("other/b.txt"))});
    EXPECT_EQ(activities->tray().files().size(), 3);
}

TEST_F(ActivityTrayTest, AFullTrayTakesRefreshesButAnImportWithANewFileChangesNothing)
{
    const QString folder = m_files;
    // Exactly at the limit, which is still a valid saved tray.
    writeTray(trayOf(ActivityTray::MaximumTrayFiles, folder));
    const QUrl first = file(QStringLiteral("f0.txt"));
    const QUrl fresh = file(QStringLiteral("new.txt"));
    auto activities = controller();
    // Loading is enough here and leaves the saved bytes as written, ready to be compared after the
    // refused import.
    activities->loadIfNeeded();
    ASSERT_EQ(activities->tray().files().size(), 1024);
    // Both the list in memory and the bytes on disk are kept, because a refused import must change
    // neither.
    const QList<TrayFile> full = activities->tray().files();
    const QByteArray saved = PrivateFiles::readFile(trayPath());

    // The refresh of f0.txt is dropped with the rest of the import.
    activities->tray().addFiles({first, fresh});
    // One refresh and one new file would make 1024 + 1 = 1025 entries. The limit is applied to the
    // import as a whole, so the refresh that would fit by itself is not made either.
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("The file tray supports at most 1024 files. No files from this import were added. "
                             "Remove some tray files, then try again."));
    EXPECT_EQ(activities->tray().files(), full);
    EXPECT_EQ(PrivateFiles::readFile(trayPath()), saved);

    // Clears the refusal, so that the check after the next import speaks for that import alone.
    activities->setLastError(std::nullopt);
    activities->tray().addFiles({first});
    ASSERT_EQ(activities->tray().files().size(), 1024);
    EXPECT_TRUE(activities->tray().files()[0].isAvailable);
    EXPECT_FALSE(activities->tray().files()[0].accessError.has_value());
    // The saved entry had no id, so this one was given at load time; the refresh must keep it.
    EXPECT_EQ(activities->tray().files()[0].id, full[0].id);
    EXPECT_FALSE(activities->lastError().has_value());

    // A saved tray above the limit restores nothing and is kept for the user.
    writeTray(trayOf(ActivityTray::MaximumTrayFiles + 1, folder));
    auto relaunched = controller();
    relaunched->loadIfNeeded();
    EXPECT_TRUE(relaunched->tray().files().isEmpty());
    EXPECT_EQ(relaunched->lastError(),
              QStringLiteral("The saved file tray exceeds the 1024-file limit. The original will be preserved "
                             "before replacement."));
    // The mark is what makes a later save put the original aside before writing over it.
    EXPECT_TRUE(relaunched->damagedPersistenceFiles().contains(QStringLiteral("activity-tray.json")));
}

TEST_F(ActivityTrayTest, TheTrayIsSavedPrivatelyAsOneCompactArray)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    auto activities = controller();
    activities->tray().addFiles({a});

    // The data directory did not exist: it is made private.
    EXPECT_EQ(PrivateFiles::modeOf(m_data), mode_t(0700));
    EXPECT_EQ(PrivateFiles::modeOf(trayPath()), mode_t(0600));
    EXPECT_EQ(PrivateFiles::entries(m_data), QStringList{QStringLiteral("activity-tray.json")});
    const QByteArray bytes = PrivateFiles::readFile(trayPath());
    // The compact form adds no white space, the URL is percent-encoded and the name has no space,
    // so a single blank or line break would mean the indented form.
    EXPECT_FALSE(bytes.contains(' ') || bytes.contains('\n'));
    const QJsonArray saved = QJsonDocument::fromJson(bytes).array();
    ASSERT_EQ(saved.size(), 1);
    const QJsonObject entry = saved[0].toObject();
    EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), Json::uuidText(activities->tray().files()[0].id));
    EXPECT_EQ(entry.value(QStringLiteral("url")).toString(), a.toString(QUrl::FullyEncoded));
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("a.txt"));
    EXPECT_EQ(entry.value(QStringLiteral("isAvailable")), QJsonValue(true));
    // Absent values are left out altogether; a key written as null would still be found by
    // contains.
    EXPECT_FALSE(entry.contains(QStringLiteral("bookmarkData")));
    EXPECT_FALSE(entry.contains(QStringLiteral("accessError")));

    // An empty import rewrites the tray unchanged and says nothing.
    activities->tray().addFiles({});
    // Byte equality also covers the id, which must not be renewed when the tray is written again.
    EXPECT_EQ(PrivateFiles::readFile(trayPath()), bytes);
    EXPECT_FALSE(activities->lastError().has_value());
}

TEST_F(ActivityTrayTest, AFailedSaveShowsItsOwnMessageAndPublishesNothing)
{
    // The data directory's place is taken by a file: nothing can be saved there.
    PrivateFiles::writeFile(m_data, "not a folder");
    auto activities = controller();
    int published = 0;
    QObject::connect(&activities->tray(), &ActivityTray::filesChanged, activities.get(), [&] { ++published; });

    activities->tray().addFiles({file(QStringLiteral("a.txt")), at(QStringLiteral("missing.txt"))});
    // a.txt itself passed the checks, yet it is not kept: the new list takes effect and is
    // signalled only after it has been saved.
    EXPECT_TRUE(activities->tray().files().isEmpty());
    EXPECT_EQ(published, 0);
    // The save failure comes first; the file that was skipped is still named after it.
    EXPECT_EQ(activities->lastError(),
              QStringLiteral("Could not save activity-tray.json: Not a directory\n"
                             "missing.txt: No such file or directory"));
    EXPECT_EQ(PrivateFiles::readFile(m_data), QByteArray("not a folder"));
}

TEST_F(ActivityTrayTest, ADamagedTrayIsCopiedAsideOnceBeforeItIsReplaced)
{
    const QString corrupt = QStringLiteral("The data couldn’t be read because it isn’t in the correct format");
    // Ends the read errors below, as the damaged file stays in place until something is saved.
    const QString tail = QStringLiteral(". The original will be preserved before replacement.");
    const QString folder = m_files;
    const QJsonObject good{
        {QStringLiteral("url"), QUrl::fromLocalFile(folder + QStringLiteral("/kept.txt")).toString()}};
    const QUuid repeated = QUuid::createUuid();
    // There are two degrees of damage. A file that cannot be decoded, even through one bad entry,
    // restores nothing. In the last case the entries decode, so they are judged singly: of four,
    // the web link is skipped and the two with the same id yield one, which leaves 2.
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString error;
        qsizetype restored;
    } cases[] = {
        {"not JSON", "{\"url\": ", QStringLiteral("Could not read activity-tray.json: ") + corrupt + tail, 0},
        {"empty", "",
         QStringLiteral("Could not read activity-tray.json: The file couldn’t be opened because it isn’t in the "
                        "correct format")
             + tail,
         0},
        {"an object, not a list", QJsonDocument(good).toJson(),
         QStringLiteral("Could not read activity-tray.json: ") + corrupt + tail, 0},
        {"an entry without url", R"([{"name": "a"}])",
         QStringLiteral("Could not read activity-tray.json: No value associated with key \"url\"") + tail, 0},
        {"a value of the wrong type", R"([{"url": "file:///a", "isAvailable": "yes"}])",
         QStringLiteral("Could not read activity-tray.json: The value for key \"isAvailable\" has the wrong type")
             + tail,
         0},
        {"a web entry and a repeated id",
         QJsonDocument(QJsonArray{good,
                                  QJsonObject{{QStringLiteral("url"), QStringLiteral("https://example.com/a.txt")}},
                                  QJsonObject{{QStringLiteral("id"), Json::uuidText(repeated)},
                                              {QStringLiteral("url"), QStringLiteral("file:///b.txt")}},
                                  QJsonObject{{QStringLiteral("id"), Json::uuidText(repeated)},
                                              {QStringLiteral("url"), QStringLiteral("file:///c.txt")}}})
             .toJson(),
         ActivityTray::savedTrayEntriesSkippedText(), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the copies of the previous case, so that the count of one below belongs to this
        // case. The tray file itself is overwritten by writeTray.
        for (const QString &copy : recoveryCopies())
            QFile::remove(m_data + u'/' + copy);
        writeTray(c.bytes);
        auto activities = controller();
        // Restored without start(), whose access restore would already save the kept entries.
        activities->loadIfNeeded();
        EXPECT_EQ(activities->lastError(), c.error);
        EXPECT_EQ(activities->tray().files().size(), c.restored);
        EXPECT_TRUE(activities->damagedPersistenceFiles().contains(QStringLiteral("activity-tray.json")));
        // Loading reports the damage but leaves the bytes alone; the copy is made by the first
        // save, below.
        EXPECT_EQ(PrivateFiles::readFile(trayPath()), c.bytes);

        activities->tray().addFiles({file(QStringLiteral("new.txt"))});
        const QStringList copies = recoveryCopies();
        ASSERT_EQ(copies.size(), 1);
        // What follows the fixed prefix must be an upper-case UUID.
        const QString uuid = copies[0].mid(QStringLiteral("activity-tray.json.recovery.").size());
        EXPECT_TRUE(Json::isUUIDText(uuid));
        EXPECT_EQ(uuid, uuid.toUpper());
        EXPECT_EQ(PrivateFiles::readFile(m_data + u'/' + copies[0]), c.bytes);
        EXPECT_EQ(PrivateFiles::modeOf(m_data + u'/' + copies[0]), mode_t(0600));
        EXPECT_EQ(activities->lastNotice(),
                  QStringLiteral("The original activity-tray.json was preserved as ") + copies[0] + u'.');
        // Once the original is preserved the mark is cleared, which is why the second import below
        // makes no further copy.
        EXPECT_FALSE(activities->damagedPersistenceFiles().contains(QStringLiteral("activity-tray.json")));
        // The new file joins the entries that survived, so the last case ends at 2 + 1 = 3 and the
        // others at 1.
        EXPECT_EQ(activities->tray().files().size(), c.restored + 1);

        // One damage, one copy.
        activities->tray().addFiles({file(QStringLiteral("another.txt"))});
        EXPECT_EQ(recoveryCopies().size(), 1);
        activities->stop();
    }
}

TEST_F(ActivityTrayTest, ATrayThatCannotBeCopiedIsMovedAsideWholeBeforeTheSave)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    PrivateFiles::makeDirectory(m_data, 0700);
    const QString elsewhere = m_root.path() + QStringLiteral("/elsewhere.json");
    // Also lists folders and special entries, because what is moved aside here keeps its kind.
    const auto aside = [this] {
        return QDir(m_data).entryList({QStringLiteral("activity-tray.json.recovery.*")},
                                      QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    };
    // make puts the obstacle at the tray's path, and check receives the full path it was moved to,
    // to see that it arrived intact.
    struct Case
    {
        const char *name;
        std::function<void()> make;
        QString readError;
        std::function<void(const QString &moved)> check;
    };
    const Case cases[] = {
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(trayPath() + QStringLiteral("/inside"))); },
         QStringLiteral("Could not read activity-tray.json: The file couldn’t be opened because it is a folder. "
                        "The original will be preserved before replacement."),
         [](const QString &moved) { EXPECT_TRUE(QDir(moved + QStringLiteral("/inside")).exists()); }},
        // A link is neither followed nor written through, and no longer blocks every save.
        {"symbolic link",
         [&] {
             // The link leads to a valid empty tray. Following it would load without an error, and
             // saving through it would change these bytes, so either mistake shows up.
             PrivateFiles::writeFile(elsewhere, "[]");
             ASSERT_TRUE(QFile::link(elsewhere, trayPath()));
         },
         QStringLiteral(
             "Could not read activity-tray.json: The file couldn’t be opened because it is a symbolic link. The "
             "original will be "
             "preserved before replacement."),
         [&](const QString &moved) {
             EXPECT_TRUE(PrivateFiles::isSymbolicLink(moved));
             EXPECT_EQ(PrivateFiles::readFile(elsewhere), QByteArray("[]"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The obstacle has to be in place before the controller starts, since that is when the
        // tray is read.
        c.make();
        auto activities = controller();
        activities->start();
        EXPECT_EQ(activities->lastError(), c.readError);
        activities->tray().addFiles({a});
        EXPECT_EQ(activities->tray().files().size(), 1);
        const QStringList moved = aside();
        ASSERT_EQ(moved.size(), 1);
        c.check(m_data + u'/' + moved.first());
        EXPECT_EQ(activities->lastNotice(),
                  QStringLiteral("The original activity-tray.json was preserved as ") + moved.first() + u'.');
        // The saved tray must be a file of its own at this path, not the old link with new
        // contents behind it.
        EXPECT_FALSE(PrivateFiles::isSymbolicLink(trayPath()));
        EXPECT_EQ(PrivateFiles::modeOf(trayPath()), mode_t(0600));
        activities->stop();
        // One of these two calls does the work in each case: the first removes the folder with its
        // contents, the second unlinks the symbolic link. The next case then starts with nothing
        // set aside.
        QDir(m_data + u'/' + moved.first()).removeRecursively();
        QFile::remove(m_data + u'/' + moved.first());
        QFile::remove(trayPath());
    }

    // The damaged tray was removed by the user before the save: written without a copy or notice.
    QFile::remove(trayPath());
    writeTray("nonsense");
    auto activities = controller();
    // The damage is noted while the file still exists, so the save meets a mark with no original
    // left to preserve.
    activities->loadIfNeeded();
    QFile::remove(trayPath());
    activities->tray().addFiles({a});
    EXPECT_EQ(activities->tray().files().size(), 1);
    EXPECT_FALSE(activities->lastNotice().has_value());
    EXPECT_TRUE(recoveryCopies().isEmpty());
}

TEST_F(ActivityTrayTest, TheTrayIsReadUpToSixteenMebibytes)
{
    // Valid JSON padded with white space: far above the limit of the other saved files.
    QByteArray tray = trayOf(1, m_files);
    // Pads to exactly the limit: a tray of 100 bytes would get TrayFileLimit - 100 spaces. White
    // space after the array is still valid JSON, so size is all that is tested.
    const QByteArray fits = tray + QByteArray(ActivityTray::TrayFileLimit - tray.size(), ' ');
    writeTray(fits);
    auto activities = controller();
    activities->loadIfNeeded();
    EXPECT_EQ(activities->tray().files().size(), 1);
    EXPECT_FALSE(activities->lastError().has_value());

    // One byte more. The content would still parse to one entry, so the refusal comes from the
    // length alone.
    writeTray(fits + ' ');
    auto relaunched = controller();
    relaunched->loadIfNeeded();
    EXPECT_TRUE(relaunched->tray().files().isEmpty());
    EXPECT_EQ(relaunched->lastError(),
              QStringLiteral("Could not read activity-tray.json: The file couldn’t be opened because it is too large. "
                             "The original will be preserved before replacement."));
}

TEST_F(ActivityTrayTest, TheSavedTrayIsReadOnceWhicheverComesFirst)
{
    const QUrl a = file(QStringLiteral("a.txt"));
    {
        // Neither start nor stop is called: the import by itself must have saved the tray by the
        // time this controller is gone.
        auto first = controller();
        first->tray().addFiles({a});
    }
    auto activities = controller();
    // An import before start already builds on the saved tray.
    activities->tray().addFiles({file(QStringLiteral("b.txt"))});
    // One saved entry and one new one. An import that skipped loading would leave b.txt alone here
    // and in the file, losing a.txt.
    ASSERT_EQ(activities->tray().files().size(), 2);
    EXPECT_EQ(activities->tray().files()[0].url, a);

    // Start does not read the file again: a change on disk now goes unseen.
    writeTray("[]");
    activities->start();
    EXPECT_EQ(activities->tray().files().size(), 2);
    activities->stop();
}
