/*
 * Exercises how Paths chooses the data directory, prepares it as a private one, pins it, and reads
 * and writes a small control file. The location tests feed in a made-up environment and compare
 * the resulting strings; the others act on real directories under a temporary root and read back
 * modes, entries and contents. Asking for the location works without the directory existing, while
 * pinning first prepares it and then fixes the answer for later calls. Failures are told apart by
 * error domain and code, and most refusals are also checked for having left the disk as it was.
 */
#include "Base/Paths.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PrivateFiles;

namespace {

// A null identifier still puts the key into the map, so the case without an identifier is a
// present key with a null string.
BundleInfo bundle(const QString &identifier)
{
    return BundleInfo(QVariantMap{{BundleInfo::BundleIdentifierKey, identifier}});
}

// Without an override, the first identifier leads to a directory called Tessaryn and the second to
// Tessaryn Development, which keeps the data of the two builds apart.
const QString Release = QStringLiteral("org.tessaryn.Tessaryn");
const QString Development = QStringLiteral("org.tessaryn.Tessaryn.dev");

// A Paths with no override, judging directories under a fresh temporary directory.
class PathsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test builds paths on a root
    // that was not created.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString path(const QString &relative) const { return m_root.path() + u'/' + relative; }

    QTemporaryDir m_root;
    // environment() without arguments places the default location under /nonexistent/share, so it
    // can't be mistaken for a directory made by a test.
    Paths m_paths{bundle(Release), environment()};
};

// Refusals over owner, mode, links, file type or depth share this code; a relative path or a
// malformed override gives FileWriteInvalidFileName instead.
bool isNoPermission(const CodedError &error)
{
    return error.is(CodedError::fileDomain(), CodedError::FileWriteNoPermission);
}

} // namespace

TEST(PathsLocationTest, ChoosesTheDirectoryFromOverrideBuildAndUserDataDirectory)
{
    const QString share = QStringLiteral("/home/ada/.local/share");
    const QString configError = Paths::configurationErrorText();
    struct Case
    {
        const char *name;
        QString identifier;
        // No value and an empty value are different cases: without one the build decides the
        // directory, while an empty one is a configuration error.
        std::optional<QByteArray> override;
        QString directory;
        // Expected to be true whenever an override is set, even for the release identifier and
        // even if the override is malformed.
        bool development;
        // A malformed override yields this text and the development directory, so a mistyped value
        // on a release build does not lead to the release data.
        std::optional<QString> error;
    };
    // Standardising works on the text: in /srv/./a/../b//c/ the dot drops out, a is cancelled by
    // the dot-dot, and the doubled and trailing slashes go, leaving /srv/b/c. The override with a
    // NUL passes its length of 8 because the constructor would otherwise stop at the NUL and leave
    // /srv/a, a valid path.
    const Case cases[] = {
        {"release build", Release, {}, share + QStringLiteral("/Tessaryn"), false, {}},
        {"development build", Development, {}, share + QStringLiteral("/Tessaryn Development"), true, {}},
        {"no bundle identifier", QString(), {}, share + QStringLiteral("/Tessaryn"), false, {}},
        {"absolute override", Release, QByteArray("/srv/data"), QStringLiteral("/srv/data"), true, {}},
        {"tilde override", Release, QByteArray("~/Tessaryn Data"), QStringLiteral("/home/ada/Tessaryn Data"), true, {}},
        {"lone tilde", Release, QByteArray("~"), QStringLiteral("/home/ada"), true, {}},
        {"tilde of a named user", Release, QByteArray("~root/x"), QStringLiteral("/root/x"), true, {}},
        {"dot components standardised", Release, QByteArray("/srv/./a/../b//c/"), QStringLiteral("/srv/b/c"), true, {}},
        {"dot-dot above the root", Release, QByteArray("/../srv"), QStringLiteral("/srv"), true, {}},
        {"relative override", Release, QByteArray("data"), share + QStringLiteral("/Tessaryn Development"), true,
         configError},
        {"empty override", Release, QByteArray(""), share + QStringLiteral("/Tessaryn Development"), true, configError},
        {"override with a NUL byte", Release, QByteArray("/srv/a\0b", 8),
         share + QStringLiteral("/Tessaryn Development"), true, configError},
        {"tilde of an unknown user", Release, QByteArray("~no-such-user-here/x"),
         share + QStringLiteral("/Tessaryn Development"), true, configError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // HOME supplies the plain tilde, so ~/Tessaryn Data becomes /home/ada/Tessaryn Data. The
        // result for ~root is /root, which this map does not provide.
        QMap<QByteArray, QByteArray> variables{{"HOME", "/home/ada"}};
        if (c.override)
            variables.insert(Paths::DataDirectoryVariable, *c.override);
        const Paths paths(bundle(c.identifier), environment(variables, share));
        EXPECT_EQ(paths.dataDirectory(), c.directory);
        EXPECT_EQ(paths.isDevelopment(), c.development);
        EXPECT_EQ(paths.dataDirectoryConfigurationError(), c.error);
    }
}

TEST(PathsLocationTest, ReadsTheEnvironmentOnEveryCallUntilPinned)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QMap<QByteArray, QByteArray> variables;
    auto env = environment();
    // Holding the map by reference lets later inserts reach the Paths built below; the map is
    // declared before it and so outlives it.
    env.variable = [&variables](const char *name) -> std::optional<QByteArray> {
        // value() would return an empty array for a missing name, which would count as a set but
        // empty override instead of an unset one.
        if (!variables.contains(name))
            return std::nullopt;
        return variables.value(name);
    };
    Paths paths(bundle(Release), env);
    EXPECT_EQ(paths.dataDirectory(), QStringLiteral("/nonexistent/share/Tessaryn"));

    const QString first = root.path() + QStringLiteral("/first");
    variables.insert(Paths::DataDirectoryVariable, QFile::encodeName(first));
    EXPECT_EQ(paths.dataDirectory(), first);

    CodedError error;
    // Pinning answers with the path after links are resolved, so this comparison relies on the
    // temporary directory's path holding no symbolic link.
    ASSERT_EQ(paths.pinDataDirectory(first, &error), first) << error.text().toStdString();
    variables.insert(Paths::DataDirectoryVariable, QByteArray("/elsewhere"));
    EXPECT_EQ(paths.dataDirectory(), first);
    // A later pin is answered with the first one; its argument is not even looked at.
    EXPECT_EQ(paths.pinDataDirectory(QStringLiteral("relative/nonsense"), &error), first);
}

TEST_F(PathsTest, MalformedOverrideOrRelativePathRefusesEveryPreparation)
{
    const QString target = path(QStringLiteral("data"));
    // The target passed below is absolute and could be created, so the refusal comes from the
    // override alone.
    Paths malformed(bundle(Release), environment({{Paths::DataDirectoryVariable, "relative"}}));
    CodedError error;
    EXPECT_FALSE(malformed.preparePrivateDirectory(target, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteInvalidFileName));
    EXPECT_EQ(malformed.pinDataDirectory(target, &error), std::nullopt);
    EXPECT_FALSE(exists(target));
    // The location can still be asked for; only preparing and pinning are refused.
    EXPECT_EQ(malformed.dataDirectory(), QStringLiteral("/nonexistent/share/Tessaryn Development"));

    // Cleared so that the next check of the code can't be met by the error left over from the
    // calls above.
    error = {};
    EXPECT_FALSE(m_paths.preparePrivateDirectory(QStringLiteral("relative/data"), &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteInvalidFileName));
    EXPECT_FALSE(m_paths.preparePrivateDirectory(QString(), &error));
}

TEST_F(PathsTest, CreatesMissingDirectoriesPrivateAndAcceptsThemAgain)
{
    // Two parents are missing as well, and they must come out as private as the last component.
    const QString target = path(QStringLiteral("a/b/Tessaryn"));
    CodedError error;
    ASSERT_TRUE(m_paths.preparePrivateDirectory(target, &error)) << error.text().toStdString();
    EXPECT_EQ(modeOf(path(QStringLiteral("a"))), 0700u);
    EXPECT_EQ(modeOf(path(QStringLiteral("a/b"))), 0700u);
    EXPECT_EQ(modeOf(target), 0700u);
    // The second call finds what the first one created, so preparing can be repeated at each
    // start.
    EXPECT_TRUE(m_paths.preparePrivateDirectory(target, &error));
}

TEST_F(PathsTest, RefusesAndLeavesAloneADirectoryOthersCanReach)
{
    // Each mode gives the group or others at least one bit: 0701 grants only search and 0702 only
    // write. A single such bit is enough for a refusal.
    for (const mode_t mode : {0755u, 0750u, 0701u, 0710u, 0702u}) {
        SCOPED_TRACE(mode);
        const QString target = path(QString::number(mode, 8));
        makeDirectory(target, mode);
        CodedError error;
        EXPECT_FALSE(m_paths.preparePrivateDirectory(target, &error));
        EXPECT_TRUE(isNoPermission(error)) << error.text().toStdString();
        // An existing directory is refused and not quietly tightened to 0700.
        EXPECT_EQ(modeOf(target), mode);
    }
    const QString owned = path(QStringLiteral("foreign"));
    makeDirectory(owned, 0700);
    // The mode is already 0700, so only the foreign owner can cause this refusal.
    setOwner(owned, OtherUser);
    CodedError error;
    EXPECT_FALSE(m_paths.preparePrivateDirectory(owned, &error));
    EXPECT_TRUE(isNoPermission(error));

    const QString file = path(QStringLiteral("plain-file"));
    writeFile(file, "x");
    EXPECT_FALSE(m_paths.preparePrivateDirectory(file, &error));
    EXPECT_TRUE(isNoPermission(error));
}

TEST_F(PathsTest, JudgesEveryAncestorByOwnerAndSharedWriteAccess)
{
    struct Case
    {
        const char *name;
        mode_t parentMode;
        uid_t parentOwner;
        bool accepted;
    };
    // Others may read and search an ancestor but not write to it, since whoever can write there
    // could rename the directory and put another in its place. The sticky bit lifts that objection
    // because it limits renaming to the owner of the entry, the owner of the directory and the
    // superuser. The owner of a sticky directory therefore keeps that power, which is why the last
    // case is still refused.
    const Case cases[] = {
        {"private parent", 0700, 0, true},
        {"readable parent", 0755, 0, true},
        {"group-writable parent", 0775, 0, false},
        {"world-writable parent", 0777, 0, false},
        {"world-writable sticky parent", 01777, 0, true},
        {"parent of another ordinary user", 0755, OtherUser, false},
        {"sticky parent of another user", 01777, OtherUser, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = path(QString::number(++index));
        makeDirectory(parent, c.parentMode);
        // Go through a private middle directory so that the bad one is a grandparent, not only
        // the immediate parent.
        const QString middle = parent + QStringLiteral("/middle");
        makeDirectory(middle, 0700);
        setOwner(parent, c.parentOwner);
        CodedError error;
        // The data directory does not exist yet, so an accepted case covers creating it below that
        // parent too.
        EXPECT_EQ(m_paths.preparePrivateDirectory(middle + QStringLiteral("/data"), &error), c.accepted)
            << error.text().toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(isNoPermission(error));
        }
        EXPECT_EQ(modeOf(parent), c.parentMode);
    }
}

TEST_F(PathsTest, AcceptsADirectoryInTheSharedTemporaryDirectoryThroughItsStickyBit)
{
    // The fixture's directory lives in /tmp: world-writable, sticky, owned by the superuser.
    ASSERT_TRUE(m_root.path().startsWith(QStringLiteral("/tmp/")));
    // The mask 01022 picks the sticky bit and the write bits of group and others. If /tmp were not
    // shared in this way, the test would stop here and not pass for another reason.
    ASSERT_EQ(modeOf(QStringLiteral("/tmp")) & 01022u, 01022u);
    CodedError error;
    EXPECT_TRUE(m_paths.preparePrivateDirectory(path(QStringLiteral("data")), &error)) << error.text().toStdString();
}

TEST_F(PathsTest, RefusesALinkAsLastComponentButPinsThroughALinkInTheMiddle)
{
    const QString real = path(QStringLiteral("real"));
    makeDirectory(real, 0700);
    makeDirectory(real + QStringLiteral("/data"), 0700);
    const QString link = path(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const QString dataLink = path(QStringLiteral("data-link"));
    // The directory behind this link would be accepted under its own name, so what is refused is
    // the link itself.
    ASSERT_TRUE(QFile::link(real + QStringLiteral("/data"), dataLink));

    CodedError error;
    EXPECT_FALSE(m_paths.preparePrivateDirectory(dataLink, &error));
    EXPECT_TRUE(isNoPermission(error));
    EXPECT_TRUE(isSymbolicLink(dataLink));
    EXPECT_EQ(m_paths.pinDataDirectory(dataLink, &error), std::nullopt);

    // The pinned path has the link replaced by its target: link/data becomes real/data. Pointing
    // the link elsewhere later would not move the data directory.
    const QString resolved = QDir(real).canonicalPath() + QStringLiteral("/data");
    const auto pinned = m_paths.pinDataDirectory(link + QStringLiteral("/data"), &error);
    ASSERT_TRUE(pinned) << error.text().toStdString();
    EXPECT_EQ(*pinned, resolved);
    EXPECT_EQ(m_paths.dataDirectory(), resolved);
}

TEST_F(PathsTest, AcceptsAtMostAThousandAndTwentyFourAncestors)
{
    // A directory with n path components has n ancestors, the root included.
    const QString base = QDir(m_root.path()).canonicalPath();
    // In a canonical path each slash starts one component, so counting slashes counts ancestors:
    // /a/b has two slashes and the two ancestors / and /a.
    const int baseComponents = int(base.count(u'/'));
    QString deepest = base;
    // Each round adds one slash, so the loop ends exactly at the limit. One-letter names cost only
    // two characters a level, which keeps the whole path short.
    while (deepest.count(u'/') < Paths::MaximumAncestors)
        deepest += QStringLiteral("/d");
    CodedError error;
    EXPECT_TRUE(m_paths.preparePrivateDirectory(deepest, &error)) << error.text().toStdString();
    // With a base already at the limit the loop would add nothing, and the call above would not
    // have tested the bound.
    EXPECT_GT(Paths::MaximumAncestors, baseComponents);

    // One level more means one ancestor too many, and the refusal has the same code as an
    // unsuitable owner or mode.
    EXPECT_FALSE(m_paths.preparePrivateDirectory(deepest + QStringLiteral("/d"), &error));
    EXPECT_TRUE(isNoPermission(error));
}

TEST_F(PathsTest, FailedPinLeavesNothingPinned)
{
    const QString shared = path(QStringLiteral("shared"));
    makeDirectory(shared, 0755);
    CodedError error;
    EXPECT_EQ(m_paths.pinDataDirectory(shared, &error), std::nullopt);
    EXPECT_TRUE(isNoPermission(error));
    // The answer is still the default location, so a later pin is free to choose another
    // directory.
    EXPECT_EQ(m_paths.dataDirectory(), QStringLiteral("/nonexistent/share/Tessaryn"));

    const QString good = path(QStringLiteral("good"));
    const auto pinned = m_paths.pinDataDirectory(good, &error);
    // canonicalPath() is empty for a directory that does not exist, so this comparison also relies
    // on the pin having created it.
    EXPECT_EQ(pinned, QDir(good).canonicalPath());
    EXPECT_EQ(m_paths.dataDirectory(), QDir(good).canonicalPath());
}

TEST_F(PathsTest, ReadsOnlySmallPrivateSingleLinkedDescriptors)
{
    struct Case
    {
        const char *name;
        qsizetype size;
        mode_t mode;
        bool accepted;
    };
    // Accepted sizes run from 1 to 4096 bytes, both included. A read bit for the group or others
    // is enough to refuse the file, while 0400 shows that the owner needs no write bit.
    const Case cases[] = {
        {"empty", 0, 0600, false},
        {"one byte", 1, 0600, true},
        {"at the limit", 4096, 0600, true},
        {"one byte over", 4097, 0600, false},
        {"readable by others", 10, 0644, false},
        {"readable by the group", 10, 0640, false},
        {"owner read only", 10, 0400, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("control.json"));
        const QByteArray bytes(c.size, 'x');
        writeFile(file, bytes, c.mode);
        const auto read = Paths::readPrivateControlDescriptor(file);
        EXPECT_EQ(read.has_value(), c.accepted);
        // The second condition avoids reading an empty optional when the check above has already
        // failed.
        if (c.accepted && read) {
            EXPECT_EQ(*read, bytes);
        }
        // The cases share one file name, so each must start without a file left over from the one
        // before, which may have had another mode.
        QFile::remove(file);
    }

    const QString file = path(QStringLiteral("control.json"));
    writeFile(file, "{\"port\":1}");
    // The untouched file must be accepted first; each refusal below then follows from the one
    // property that was changed.
    ASSERT_TRUE(Paths::readPrivateControlDescriptor(file));

    const QString second = path(QStringLiteral("second-link"));
    // A hard link raises the link count to 2 and leaves content, mode and owner alone. Removing it
    // brings the count back to 1 for the next step.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
    EXPECT_FALSE(Paths::readPrivateControlDescriptor(file));
    QFile::remove(second);

    setOwner(file, OtherUser);
    EXPECT_FALSE(Paths::readPrivateControlDescriptor(file));
    // The owner is put back because the symbolic link below has to point at a file that would be
    // accepted under its own name.
    setOwner(file, ::geteuid());

    const QString link = path(QStringLiteral("control-link.json"));
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_FALSE(Paths::readPrivateControlDescriptor(link));
    EXPECT_FALSE(Paths::readPrivateControlDescriptor(path(QStringLiteral("missing.json"))));
    EXPECT_FALSE(Paths::readPrivateControlDescriptor(m_root.path()));
    // Accepting the file once more shows that the refusals above were not caused by a change left
    // behind on it.
    EXPECT_TRUE(Paths::readPrivateControlDescriptor(file));
}

TEST_F(PathsTest, DescriptorWriteReplacesPrivatelyAndPreparesItsDirectory)
{
    const QString directory = path(QStringLiteral("data"));
    const QString target = directory + QStringLiteral("/control.json");
    CodedError error;
    // The directory does not exist at this point, so the write has to prepare it before it can
    // place the file.
    ASSERT_TRUE(m_paths.writePrivateControlDescriptor("first", target, &error)) << error.text().toStdString();
    EXPECT_EQ(modeOf(directory), 0700u);
    ASSERT_TRUE(m_paths.writePrivateControlDescriptor("second", target, &error));
    EXPECT_EQ(readFile(target), QByteArray("second"));
    EXPECT_EQ(modeOf(target), 0600u);
    // The only entry is the target, so neither write left its temporary file behind.
    EXPECT_EQ(entries(directory), QStringList{QStringLiteral("control.json")});
    EXPECT_EQ(Paths::readPrivateControlDescriptor(target), QByteArray("second"));

    const QString shared = path(QStringLiteral("shared"));
    makeDirectory(shared, 0755);
    EXPECT_FALSE(m_paths.writePrivateControlDescriptor("x", shared + QStringLiteral("/control.json"), &error));
    EXPECT_TRUE(isNoPermission(error));
    // The directory is refused before a temporary file is placed in it.
    EXPECT_TRUE(entries(shared).isEmpty());
}

TEST_F(PathsTest, DescriptorWriteFailuresKeepTheTargetAndReportTheirCode)
{
    using Step = PrivateFile::Step;
    struct Case
    {
        const char *name;
        Step step;
        QString domain;
        int code;
    };
    // A failure to create or rename is reported with a file code, while a failed write or flush
    // passes on the errno itself, so a full disk can be recognised as ENOSPC.
    const Case cases[] = {
        {"temporary file cannot be created", Step::CreateTemporary, CodedError::fileDomain(),
         CodedError::FileWriteNoPermission},
        {"write fails", Step::Write, CodedError::posixDomain(), ENOSPC},
        {"flush fails", Step::Synchronize, CodedError::posixDomain(), ENOSPC},
        {"rename fails", Step::Rename, CodedError::fileDomain(), CodedError::FileWriteUnknown},
    };
    const QString directory = path(QStringLiteral("data"));
    const QString target = directory + QStringLiteral("/control.json");
    CodedError error;
    // The old content must be in place first, as each case then checks that a failed write leaves
    // it readable.
    ASSERT_TRUE(m_paths.writePrivateControlDescriptor("old", target, &error));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A non-zero result makes the named step fail with that errno; 0 lets a step go on as
        // usual. The case for Step::Write thus gets past creating the temporary file and fails
        // while filling it.
        const auto inject = [&c](Step step) { return step == c.step ? ENOSPC : 0; };
        EXPECT_FALSE(m_paths.writePrivateControlDescriptor("new", target, &error, inject));
        EXPECT_TRUE(error.is(c.domain, c.code)) << error.text().toStdString();
        EXPECT_EQ(readFile(target), QByteArray("old"));
        EXPECT_EQ(entries(directory), QStringList{QStringLiteral("control.json")});
    }

    // A real rename failure: the target is a non-empty directory.
    const QString blocked = directory + QStringLiteral("/blocked.json");
    makeDirectory(blocked, 0700);
    writeFile(blocked + QStringLiteral("/inside"), "x");
    EXPECT_FALSE(m_paths.writePrivateControlDescriptor("new", blocked, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteUnknown)) << error.text().toStdString();
    // No temporary file is listed, so cleaning up also works when the system itself refuses the
    // rename.
    EXPECT_EQ(entries(directory), (QStringList{QStringLiteral("blocked.json"), QStringLiteral("control.json")}));
}

TEST_F(PathsTest, TheDescriptorsTemporaryFileIsOneTheStartUpSweepRecognises)
{
    const QString directory = path(QStringLiteral("data"));
    const QString target = directory + QStringLiteral("/control.json");
    makeDirectory(directory, 0700);
    QStringList during;
    // The hook runs before the rename is carried out, when the temporary file exists and the
    // target does not yet. Listing the directory then captures the temporary name, and returning 0
    // lets the write finish.
    const auto inject = [&](PrivateFile::Step step) {
        if (step == PrivateFile::Step::Rename)
            during = entries(directory);
        return 0;
    };
    CodedError error;
    ASSERT_TRUE(m_paths.writePrivateControlDescriptor("new", target, &error, inject)) << error.text().toStdString();
    // This has to be a fatal check, because first() below must not be called on an empty list.
    ASSERT_EQ(during.size(), 1) << during.join(u' ').toStdString();
    // Named as every private write names its temporary file.
    EXPECT_TRUE(during.first().startsWith(QStringLiteral(".control.json."))) << during.first().toStdString();
    EXPECT_TRUE(PrivateFile::isTemporaryFileName(during.first())) << during.first().toStdString();
    EXPECT_EQ(entries(directory), QStringList{QStringLiteral("control.json")});
}

TEST_F(PathsTest, LeavesNoDescriptorOpenOnAnyOutcome)
{
    const auto openDescriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    const QString shared = path(QStringLiteral("shared"));
    makeDirectory(shared, 0755);
    const QString sharedParent = path(QStringLiteral("open"));
    makeDirectory(sharedParent, 0777);
    // The three fixtures lead to different refusals: the first directory for its own mode, the
    // second as a shared parent, and the file for being readable by others.
    const QString file = path(QStringLiteral("control.json"));
    writeFile(file, "x", 0644);
    // Taken after the fixtures are made, so that only the calls in the loop can change the count.
    const qsizetype before = openDescriptors();
    // The first round creates the directory "fine" and the later ones find it there, so both ways
    // of preparing are run; a descriptor lost in each round would add up.
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(m_paths.preparePrivateDirectory(shared));
        EXPECT_FALSE(m_paths.preparePrivateDirectory(sharedParent + QStringLiteral("/data")));
        EXPECT_TRUE(m_paths.preparePrivateDirectory(path(QStringLiteral("fine"))));
        EXPECT_FALSE(Paths::readPrivateControlDescriptor(file));
        // Failing at the rename comes after the temporary file has been created and written. The
        // null error pointer shows that a caller may do without the details.
        EXPECT_FALSE(m_paths.writePrivateControlDescriptor(
            "x", path(QStringLiteral("fine/c.json")), nullptr,
            [](PrivateFile::Step s) { return s == PrivateFile::Step::Rename ? EIO : 0; }));
        EXPECT_TRUE(m_paths.writePrivateControlDescriptor("x", path(QStringLiteral("fine/c.json"))));
    }
    EXPECT_EQ(openDescriptors(), before);
}
