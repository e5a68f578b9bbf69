/*
 * Tests PrivateFile against a real directory: how temporary names look, which leftovers a sweep
 * removes, how a file is replaced, which files a read accepts, and how copies are set aside. A
 * test puts files, links, pipes or files of another owner under its own temporary root, calls
 * PrivateFile, and then checks the result together with what is left on disk, so a stray temporary
 * file fails a test just as wrong content does. Most failures are produced by a callback that is
 * asked about a Step and returns an errno to make that step fail, or 0 to let it go on. One test
 * uses a real file size limit instead.
 */
#include "Base/PrivateFile.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PrivateFiles;
using Step = PrivateFile::Step;
using ReadStatus = PrivateFile::ReadStatus;

namespace {

// GoogleTest builds a new fixture object for each test, so m_root starts empty and is deleted with
// its content afterwards. That is why tests can compare whole listings without cleaning up first.
class PrivateFileTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running. With an invalid root the directory
    // path would be empty, and path() would then give names directly under "/".
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString path(const QString &name) const { return m_root.path() + u'/' + name; }
    // Hidden entries have to be part of this listing, since temporary names begin with a dot and a
    // leftover would otherwise go unnoticed.
    QStringList names() const { return entries(m_root.path()); }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(PrivateFileTest, TemporaryNamesAreHiddenFreshAndBesideTheTarget)
{
    // Anchored at both ends, so nothing extra passes before the dot or after the suffix. The
    // digits are uppercase and come in groups of 8, 4, 4, 4 and 12, which makes 36 characters with
    // the hyphens.
    const QRegularExpression form(QStringLiteral(
        "^\\.activity-timer\\.json\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$"));
    const QString a = PrivateFile::temporaryFileName(QStringLiteral("activity-timer.json"));
    const QString b = PrivateFile::temporaryFileName(QStringLiteral("activity-timer.json"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    // Two calls for one target must differ, because replace() refuses a temporary name that is
    // already taken.
    EXPECT_NE(a, b);
}

TEST_F(PrivateFileTest, TemporaryNamesAreRecognisedExactly)
{
    // A round trip: what temporaryFileName() makes, isTemporaryFileName() must accept, down to a
    // target of one letter. A name it did not recognise would be left behind by the sweep.
    for (const char *target : {"activity-timer.json", "control.json", "preferences.json", "x"}) {
        const QString name = PrivateFile::temporaryFileName(QString::fromLatin1(target));
        EXPECT_TRUE(PrivateFile::isTemporaryFileName(name)) << name.toStdString();
    }
    // A well-formed random UUID: the third group starts with version digit 4 (41D3) and the fourth
    // with 9 (9A0C), one of the variant digits 8 to B. Many of the rejected names below are this
    // one with a single change.
    const QString uuid = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    EXPECT_TRUE(PrivateFile::isTemporaryFileName(QString(u".activity-timer.json." + uuid + u".tmp")));
    // The control descriptor's own form of earlier builds.
    EXPECT_TRUE(PrivateFile::isTemporaryFileName(QString(u".control-" + uuid + u".tmp")));

    // Near misses, which break the leading dot, the target name, the separator, the letter case,
    // the length or the suffix. left(35) drops the last digit and the appended 0 makes 37
    // characters, so both miss the length by one. Of the three names spelled out in full after
    // them, the first is the nil UUID, the second has version digit 1 (11D3), and the third has
    // variant digit 7 (7A0C), which is outside 8 to B.
    const QStringList others = {
        QString(),
        QStringLiteral(".tmp"),
        u"." + uuid + u".tmp",
        u".." + uuid + u".tmp",
        u"activity-timer.json." + uuid + u".tmp",
        u".activity-timer.json." + uuid,
        u".activity-timer.json." + uuid + u".tmp~",
        u".activity-timer.json." + uuid + u".tmp.bak",
        u".activity-timer.json." + uuid + u".TMP",
        u".activity-timer.json." + uuid.toLower() + u".tmp",
        u".activity-timer.json.{" + uuid + u"}.tmp",
        u".activity-timer.json" + uuid + u".tmp",
        u".activity-timer.json." + uuid.left(35) + u".tmp",
        u".activity-timer.json." + uuid + u"0.tmp",
        u".activity-timer.json." + QString(uuid).replace(u'-', u'_') + u".tmp",
        // Not a random UUID: not one temporaryFileName() gives.
        QStringLiteral(".activity-timer.json.00000000-0000-0000-0000-000000000000.tmp"),
        QStringLiteral(".activity-timer.json.3F2504E0-4F89-11D3-9A0C-0305E82C3301.tmp"),
        QStringLiteral(".activity-timer.json.3F2504E0-4F89-41D3-7A0C-0305E82C3301.tmp"),
        u".control-" + uuid.toLower() + u".tmp",
        u".control" + uuid + u".tmp",
        u"control-" + uuid + u".tmp",
        QStringLiteral("preferences.recovery.3F2504E0-4F89-41D3-9A0C-0305E82C3301.json"),
        QStringLiteral("activity-timer.json"),
    };
    for (const QString &name : others)
        EXPECT_FALSE(PrivateFile::isTemporaryFileName(name)) << name.toStdString();
}

// One directory holds both what must go and what must stay. The sweep is then checked twice over,
// by the list of names it returns and by the listing before and after, so it can neither remove
// something silently nor claim a removal that did not happen.
TEST_F(PrivateFileTest, TheSweepRemovesOnlyOurOwnStaleTemporaryFiles)
{
    const QString uuid = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
    // What interrupted writes leave: regular files of ours under temporary names, whatever their
    // mode or content.
    QStringList stale = {
        PrivateFile::temporaryFileName(QStringLiteral("activity-timer.json")),
        PrivateFile::temporaryFileName(QStringLiteral("control.json")),
        u".activity-tray.json." + uuid + u".tmp",
        u".control-" + uuid + u".tmp",
    };
    writeFile(path(stale.at(0)), "half a timer");
    writeFile(path(stale.at(1)), "", 0644);
    // Read-only even for its owner, yet it must go: unlinking a file needs write permission on the
    // directory, not on the file.
    writeFile(path(stale.at(2)), "{}", 0400);
    writeFile(path(stale.at(3)), "{\"port\":1}");

    // Everything else stays: data files, names that only look alike, and anything under a
    // temporary name that is no regular file of ours.
    const QString victim = path(QStringLiteral("victim.json"));
    // The link below points here. A sweep that followed links would judge this regular file of
    // ours instead of the link.
    writeFile(victim, "victim");
    const QStringList kept = {
        QStringLiteral("activity-timer.json"),
        QStringLiteral("preferences.json"),
        u"preferences.recovery." + uuid + u".json",
        QStringLiteral("instance.lock"),
        u".activity-timer.json." + uuid.toLower() + u".tmp",
        u".activity-timer.json." + uuid + u".tmp.bak",
        u"activity-timer.json." + uuid + u".tmp",
        QStringLiteral(".activity-timer.json.00000000-0000-0000-0000-000000000000.tmp"),
    };
    for (const QString &name : kept)
        writeFile(path(name), "keep");
    // The link, the dangling link, the directory, the foreign file and the pipe all carry names of
    // the exact temporary form, so the name cannot save them. What the entry is, or who owns it,
    // has to.
    const QString link = u".link.json." + uuid + u".tmp";
    ASSERT_TRUE(QFile::link(victim, path(link)));
    // Its target does not exist, so a check that follows links would find no file at all. The
    // entry itself has to be examined.
    const QString dangling = u".dangling.json." + uuid + u".tmp";
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(dangling)));
    const QString directory = u".directory.json." + uuid + u".tmp";
    makeDirectory(path(directory), 0700);
    // The file inside has a temporary name as well, which shows that the sweep does not descend,
    // neither into a directory whose own name matches nor into the ordinary one below.
    writeFile(path(directory + u'/' + PrivateFile::temporaryFileName(QStringLiteral("inner.json"))), "inner");
    const QString sub = QStringLiteral("sub");
    makeDirectory(path(sub), 0700);
    const QString nested = sub + u'/' + PrivateFile::temporaryFileName(QStringLiteral("activity-timer.json"));
    writeFile(path(nested), "nested");
    const QString foreign = u".foreign.json." + uuid + u".tmp";
    writeFile(path(foreign), "foreign");
    // The name is right and the file is regular, so ownership alone decides this case.
    setOwner(path(foreign), OtherUser);
    const QString pipe = u".pipe.json." + uuid + u".tmp";
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(pipe)).constData(), 0600), 0);

    // Taken once all entries are in place. Taking the stale names out of it gives the exact
    // listing expected after the sweep.
    QStringList before = names();
    // The sweep's answer is compared in sorted order, while this list is in order of creation and
    // two of its names hold random digits. Sorting has to wait until here, since the writes above
    // pick entries by index.
    stale.sort();
    EXPECT_EQ(PrivateFile::removeStaleTemporaries(m_root.path()), stale);
    for (const QString &name : stale)
        before.removeOne(name);
    EXPECT_EQ(names(), before);
    for (const QString &name : kept)
        EXPECT_EQ(readFile(path(name)), QByteArray("keep")) << name.toStdString();
    EXPECT_TRUE(isSymbolicLink(path(link)));
    EXPECT_TRUE(isSymbolicLink(path(dangling)));
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
    EXPECT_EQ(entries(path(directory)).size(), 1);
    EXPECT_EQ(readFile(path(nested)), QByteArray("nested"));
    EXPECT_EQ(readFile(path(foreign)), QByteArray("foreign"));
    EXPECT_TRUE(exists(path(pipe)));

    // Nothing more to do the second time; a missing directory removes nothing.
    EXPECT_EQ(PrivateFile::removeStaleTemporaries(m_root.path()), QStringList());
    EXPECT_EQ(PrivateFile::removeStaleTemporaries(path(QStringLiteral("missing"))), QStringList());
}

TEST_F(PrivateFileTest, TheSweepJudgesEachNameItIsGiven)
{
    writeFile(path(QStringLiteral("a.old")), "a");
    writeFile(path(QStringLiteral("b.new")), "b");
    // The predicate gets the bare name, without the directory, and decides which names may be
    // removed; the returned list holds bare names too.
    const QStringList removed = PrivateFile::removeStaleFiles(
        m_root.path(), [](QStringView name) { return name.endsWith(QStringLiteral(".old")); });
    EXPECT_EQ(removed, QStringList{QStringLiteral("a.old")});
    EXPECT_EQ(names(), QStringList{QStringLiteral("b.new")});
}

// The old file is longer and has mode 0644. The result must be the 3 new bytes with no tail of the
// 26 old ones, and mode 0600 rather than the mode of the file it replaces.
TEST_F(PrivateFileTest, WriteReplacesTheTargetWithAPrivateFileAndLeavesNothingElse)
{
    const QString target = path(QStringLiteral("activity-timer.json"));
    writeFile(target, "old content that is longer", 0644);
    CodedError error;
    ASSERT_TRUE(PrivateFile::write("new", target, &error)) << error.text().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(names(), QStringList{QStringLiteral("activity-timer.json")});

    // Empty data is valid content and not a request to delete: the target stays, with zero bytes.
    ASSERT_TRUE(PrivateFile::write(QByteArray(), target, &error));
    EXPECT_TRUE(exists(target));
    EXPECT_EQ(readFile(target), QByteArray());
}

TEST_F(PrivateFileTest, WriteReplacesASymbolicLinkInsteadOfFollowingIt)
{
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    writeFile(elsewhere, "precious", 0644);
    const QString target = path(QStringLiteral("calendar-settings.json"));
    ASSERT_TRUE(QFile::link(elsewhere, target));
    // Renaming over a link replaces the link itself, so the file it pointed to keeps its content
    // and its 0644 mode. The error argument may be left out.
    ASSERT_TRUE(PrivateFile::write("{}", target));
    EXPECT_FALSE(isSymbolicLink(target));
    EXPECT_EQ(readFile(target), QByteArray("{}"));
    EXPECT_EQ(readFile(elsewhere), QByteArray("precious"));
    EXPECT_EQ(modeOf(elsewhere), 0644u);
}

// Fails one step per round and expects the same outcome wherever the work stops: the failing step
// and its errno are reported, the old content is intact, and the temporary file is gone.
TEST_F(PrivateFileTest, WriteInterruptedAfterTheTemporaryFileExistsKeepsTheTarget)
{
    const QString target = path(QStringLiteral("activity-tray.json"));
    for (const Step step : {Step::Write, Step::Synchronize, Step::Close, Step::Rename}) {
        SCOPED_TRACE(int(step));
        writeFile(target, "old", 0600);
        bool temporaryExisted = false;
        const auto inject = [&](Step current) {
            // By the time Step::Write is announced the directory must hold two entries, the target
            // and the temporary file. This proves that the cleanup checked below had something to
            // remove, and that the temporary file lies beside its target.
            if (current == Step::Write)
                temporaryExisted = names().size() == 2;
            return current == step ? EIO : 0;
        };
        const auto failure = PrivateFile::replace(
            "new", target, PrivateFile::temporaryFileName(QStringLiteral("activity-tray.json")), inject);
        // A result that tests true is a failure here, the reverse of write(), which returns true
        // on success.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->step, step);
        EXPECT_EQ(failure->error, EIO);
        EXPECT_TRUE(temporaryExisted);
        EXPECT_EQ(readFile(target), QByteArray("old"));
        EXPECT_EQ(names(), QStringList{QStringLiteral("activity-tray.json")});
    }
}

// The directory is flushed after the rename, so a failure at this step comes too late to keep the
// old content. A caller must not take a reported failure as proof that the target is unchanged;
// the step tells the cases apart.
TEST_F(PrivateFileTest, AFailedDirectoryFlushIsReportedAfterTheNewContentIsInPlace)
{
    const QString target = path(QStringLiteral("activity-settings.json"));
    writeFile(target, "old");
    const auto failure = PrivateFile::replace("new", target,
                                              PrivateFile::temporaryFileName(QStringLiteral("activity-settings.json")),
                                              [](Step step) { return step == Step::SynchronizeDirectory ? EIO : 0; });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, Step::SynchronizeDirectory);
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("activity-settings.json")});
}

TEST_F(PrivateFileTest, AFileSizeLimitHitWhileWritingKeepsTheTarget)
{
    // A real failure, not an injected one: the process may not write past 4 KiB, as on a
    // nearly full disk. The write of the temporary file fails with EFBIG.
    const QString target = path(QStringLiteral("activity-tray.json"));
    writeFile(target, "old");
    CodedError error;
    bool written = false;
    {
        // The inner block confines the limit to the write, so that the checks after it run without
        // one. The 10000 bytes cross the 4096 mark part-way, which makes the write fail after the
        // temporary file has been started.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        written = PrivateFile::write(QByteArray(10000, 'x'), target, &error);
    }

    EXPECT_FALSE(written);
    EXPECT_TRUE(error.is(CodedError::posixDomain(), EFBIG)) << error.text().toStdString();
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("activity-tray.json")});
}

TEST_F(PrivateFileTest, AStaleTemporaryFileIsNeverReused)
{
    const QString target = path(QStringLiteral("activity-timer.json"));
    writeFile(target, "old");
    const QString stale = QStringLiteral(".activity-timer.json.00000000-0000-0000-0000-000000000000.tmp");
    writeFile(path(stale), "stale");
    // replace() uses the temporary name it is handed, so the test can pass one that is taken.
    // Creation has to be exclusive: EEXIST, not opening or truncating what is there. The stale
    // file also survives the failure, because cleaning up must not touch a file that this call did
    // not create.
    const auto failure = PrivateFile::replace("new", target, stale);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, Step::CreateTemporary);
    EXPECT_EQ(failure->error, EEXIST);
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_EQ(readFile(path(stale)), QByteArray("stale"));

    // A link planted at the temporary name is not followed either.
    QFile::remove(path(stale));
    const QString victim = path(QStringLiteral("victim"));
    writeFile(victim, "victim");
    ASSERT_TRUE(QFile::link(victim, path(stale)));
    // True means that the call was refused, this time with a link in the way.
    EXPECT_TRUE(PrivateFile::replace("new", target, stale));
    EXPECT_EQ(readFile(victim), QByteArray("victim"));
}

TEST_F(PrivateFileTest, WriteIntoAMissingDirectoryFailsWithItsErrno)
{
    CodedError error;
    // The temporary file belongs beside the target, so a missing directory has to stop the write,
    // and the errno reaches the caller in the POSIX domain.
    EXPECT_FALSE(PrivateFile::write("x", path(QStringLiteral("missing/file.json")), &error));
    EXPECT_TRUE(error.is(CodedError::posixDomain(), ENOENT)) << error.text().toStdString();
}

TEST_F(PrivateFileTest, ReadAcceptsOnlyRegularFilesWithinTheLimit)
{
    const QString file = path(QStringLiteral("file.json"));
    // The largest accepted size in bytes, and whether the file must also be private. The limit is
    // inclusive: 16 bytes are read, 17 are too large.
    const PrivateFile::ReadLimits limits{16, false};
    struct Case
    {
        const char *name;
        qsizetype size;
        ReadStatus status;
    };
    const Case cases[] = {
        {"empty", 0, ReadStatus::Read},
        {"at the limit", 16, ReadStatus::Read},
        {"one byte over", 17, ReadStatus::TooLarge},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, QByteArray(c.size, 'a'));
        const auto result = PrivateFile::read(file, limits);
        EXPECT_EQ(result.status, c.status);
        // The size is filled in for a refused file too: 17 in the last case, where no bytes are
        // expected.
        EXPECT_EQ(result.size, c.size);
        if (c.status == ReadStatus::Read) {
            EXPECT_EQ(result.bytes, QByteArray(c.size, 'a'));
        }
    }

    const auto missing = PrivateFile::read(path(QStringLiteral("missing")), limits);
    EXPECT_EQ(missing.status, ReadStatus::Missing);

    const QString link = path(QStringLiteral("link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    // Never followed, and named as what it is.
    const auto linked = PrivateFile::read(link, limits);
    // file.json still holds 17 bytes from the last case above, yet the answer is NotRegular and
    // not TooLarge. The link is refused before its target is looked at.
    EXPECT_EQ(linked.status, ReadStatus::NotRegular);
    EXPECT_EQ(linked.error, ELOOP);
    // The mode is that of the link itself, which is what lets the message name a symbolic link
    // instead of some general failure.
    EXPECT_TRUE(S_ISLNK(linked.mode));
    EXPECT_EQ(PrivateFile::readError(linked).description,
              QStringLiteral("The file couldn’t be opened because it is a symbolic link."));

    // A directory can be opened for reading, so a successful open is not enough; the type has to
    // be checked as well.
    EXPECT_EQ(PrivateFile::read(m_root.path(), limits).status, ReadStatus::NotRegular);

    // A named pipe with no writer would block an ordinary open forever.
    const QString fifo = path(QStringLiteral("fifo.json"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(PrivateFile::read(fifo, limits).status, ReadStatus::NotRegular);
}

TEST_F(PrivateFileTest, PrivateReadRefusesSharedForeignAndLinkedFiles)
{
    const QString file = path(QStringLiteral("file.json"));
    // With the flag set, the file must also be private. The mode and the owner are each put back
    // after their check, so that the next refusal has a single cause.
    const PrivateFile::ReadLimits limits{64, true};
    writeFile(file, "ok", 0600);
    EXPECT_TRUE(PrivateFile::read(file, limits).isRead());

    setMode(file, 0604);
    EXPECT_EQ(PrivateFile::read(file, limits).status, ReadStatus::NotPrivate);
    // The same file with the same mode is read once the flag is off, so it was the read bit for
    // others that caused the refusal.
    EXPECT_TRUE(PrivateFile::read(file, {64, false}).isRead());
    setMode(file, 0600);

    setOwner(file, OtherUser);
    EXPECT_EQ(PrivateFile::read(file, limits).status, ReadStatus::NotPrivate);
    setOwner(file, ::geteuid());

    // A hard link gives the same file a second name. Owner and mode are right again at this point,
    // so the extra name alone must cause the refusal.
    const QString second = path(QStringLiteral("second"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    EXPECT_EQ(PrivateFile::read(file, limits).status, ReadStatus::NotPrivate);
}

TEST_F(PrivateFileTest, CopiesAsideNeverTouchAnExistingName)
{
    const QString copy = path(QStringLiteral("preferences.recovery.A.json"));
    // No failure returned means success, as with replace().
    ASSERT_FALSE(PrivateFile::create("copy", copy));
    EXPECT_EQ(readFile(copy), QByteArray("copy"));
    EXPECT_EQ(modeOf(copy), 0600u);

    const auto again = PrivateFile::create("other", copy);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, EEXIST);
    EXPECT_EQ(readFile(copy), QByteArray("copy"));

    // A copy interrupted half-way is removed rather than left to pass for the original.
    const QString partial = path(QStringLiteral("preferences.recovery.B.json"));
    // Synchronize comes after the content has been written, so there is a file with data in it
    // that must be removed again.
    const auto failed = PrivateFile::create("partial", partial,
                                            [](Step step) { return step == Step::Synchronize ? EIO : 0; });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->step, Step::Synchronize);
    EXPECT_FALSE(exists(partial));

    const QString original = path(QStringLiteral("preferences.json"));
    writeFile(original, "original");
    // Returns 0 or an errno rather than a failure with a step. A plain rename() would silently
    // replace the existing copy; here a taken name gives EEXIST and both files stay as they were.
    EXPECT_EQ(PrivateFile::moveWithoutReplacing(original, copy), EEXIST);
    EXPECT_EQ(readFile(original), QByteArray("original"));
    EXPECT_EQ(readFile(copy), QByteArray("copy"));

    const QString moved = path(QStringLiteral("preferences.recovery.C.json"));
    EXPECT_EQ(PrivateFile::moveWithoutReplacing(original, moved), 0);
    EXPECT_FALSE(exists(original));
    EXPECT_EQ(readFile(moved), QByteArray("original"));
}
