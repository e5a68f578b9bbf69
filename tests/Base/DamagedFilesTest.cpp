/*
 * Drives DamagedFiles over a private temporary directory to check what happens to a settings file
 * that cannot be used. A failed read, a reportInvalid call or a mark call records the name as
 * damaged. The next write keeps what is there aside under a ".recovery." name, saves the new bytes
 * and hands back a notice; later writes make no further copy. The tests therefore use one object
 * for the read and the write. The last test covers files read as secrets, whose mode is tightened
 * during the read.
 */
#include "Base/DamagedFiles.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

using namespace PrivateFiles;

namespace {

class DamagedFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_directory = m_root.path() + QStringLiteral("/data");
        makeDirectory(m_directory, 0700);
    }

    QString path(const QString &name) const { return m_directory + u'/' + name; }
    QStringList copiesOf(const QString &name) const
    {
        // QDir::System is what makes named pipes and links with no target show up, and QDir::Dirs
        // covers a folder that was kept aside; without them such copies would be counted as
        // missing.
        return QDir(m_directory)
            .entryList({name + QStringLiteral(".recovery.*")},
                       QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_root;
    QString m_directory;
    const QString m_name = QStringLiteral("some-settings.json");
};

} // namespace

TEST_F(DamagedFilesTest, EveryKindOfDamageIsNamedAndKeptAsideOnceBeforeTheFirstWrite)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("target.json"));
    struct Case
    {
        const char *name;
        std::function<void()> make;
        CodedError reason;
        // What the copy aside must be.
        std::function<void(const QString &copy)> check;
    };
    // One byte over the copy limit, to show that a file past it is still kept aside at its full
    // size. The 2000-byte case below exceeds the 1024 bytes that the read allows.
    const QByteArray huge(DamagedFiles::CopyLimit + 1, 'x');
    // The reason says what the file is when that is why it cannot be used.
    const CodedError tooLarge = CodedError::file(
        CodedError::FileReadTooLarge, QStringLiteral("The file couldn’t be opened because it is too large."));
    const auto because = [](const char *what) {
        return CodedError::file(
            CodedError::FileReadCorruptFile,
            QStringLiteral("The file couldn’t be opened because it is %1.").arg(QLatin1String(what)));
    };
    // An empty file counts as corrupt, even though reading it would succeed with zero bytes.
    const Case cases[] = {
        {"empty", [&] { writeFile(path(m_name), QByteArray()); }, CodedError::file(CodedError::FileReadCorruptFile),
         [](const QString &copy) { EXPECT_EQ(readFile(copy), QByteArray()); }},
        {"too large to read", [&] { writeFile(path(m_name), QByteArray(2000, 'y')); }, tooLarge,
         [](const QString &copy) { EXPECT_EQ(readFile(copy), QByteArray(2000, 'y')); }},
        {"too large to copy", [&] { writeFile(path(m_name), huge); }, tooLarge,
         [&](const QString &copy) { EXPECT_EQ(QFile(copy).size(), huge.size()); }},
        {"symbolic link",
         [&] {
             writeFile(target, "{}");
             ASSERT_TRUE(QFile::link(target, path(m_name)));
         },
         because("a symbolic link"),
         [&](const QString &copy) {
             EXPECT_TRUE(isSymbolicLink(copy));
             EXPECT_EQ(readFile(target), QByteArray("{}")) << "never written through";
         }},
        {"folder",
         [&] {
             makeDirectory(path(m_name), 0700);
             writeFile(path(m_name) + QStringLiteral("/inside"), "kept");
         },
         because("a folder"),
         [](const QString &copy) { EXPECT_EQ(readFile(copy + QStringLiteral("/inside")), QByteArray("kept")); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path(m_name)).constData(), 0600), 0); },
         because("a named pipe"),
         [](const QString &copy) {
             struct stat st = {};
             ASSERT_EQ(::lstat(QFile::encodeName(copy).constData(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // A fresh object for each case, so damage recorded for the previous one does not carry
        // over to the same name.
        DamagedFiles files(m_directory);
        const DamagedFiles::Read read = files.read(m_name, 1024);
        EXPECT_FALSE(read.bytes);
        EXPECT_EQ(read.error, DamagedFiles::unreadableText(m_name, c.reason));
        EXPECT_TRUE(read.error->startsWith(QStringLiteral("Could not read some-settings.json: ")));
        EXPECT_TRUE(files.contains(m_name));

        std::optional<QString> notice;
        CodedError error;
        ASSERT_TRUE(files.write(m_name, "{\"new\":1}", &notice, &error)) << error.text().toStdString();
        const QStringList copies = copiesOf(m_name);
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(notice, DamagedFiles::preservedNotice(m_name, copies.first()));
        c.check(path(copies.first()));
        EXPECT_EQ(readFile(path(m_name)), QByteArray("{\"new\":1}"));
        EXPECT_EQ(modeOf(path(m_name)), mode_t(0600));
        EXPECT_FALSE(files.contains(m_name));

        // The notice still holds the text of the first save, so this also proves that write clears
        // it when there is nothing to report.
        ASSERT_TRUE(files.write(m_name, "{\"new\":2}", &notice, &error));
        EXPECT_EQ(notice, std::nullopt);
        EXPECT_EQ(copiesOf(m_name).size(), 1) << "kept once";

        // The next case counts on finding exactly one copy, so the old ones have to go. The target
        // lies in another directory and is removed separately.
        QDir(m_directory).removeRecursively();
        makeDirectory(m_directory, 0700);
        QFile::remove(target);
    }
}

TEST_F(DamagedFilesTest, InvalidContentIsKeptAsideAndAMissingFileNeedsNoCopy)
{
    // The open mode 0644 gives the later mode check its meaning: the saved file must come out as
    // 0600.
    writeFile(path(m_name), "not json", 0644);
    DamagedFiles files(m_directory);
    const DamagedFiles::Read read = files.read(m_name, 1024);
    ASSERT_EQ(read.bytes, QByteArray("not json"));
    EXPECT_EQ(read.error, std::nullopt);
    // The read succeeded, so only the caller can tell that the bytes do not parse. Reporting it
    // gives the same text as a failed read and marks the name, which is what makes the next write
    // keep a copy.
    EXPECT_EQ(files.reportInvalid(m_name, CodedError::file(CodedError::CoderReadCorrupt)),
              DamagedFiles::unreadableText(m_name, CodedError::file(CodedError::CoderReadCorrupt)));

    std::optional<QString> notice;
    ASSERT_TRUE(files.write(m_name, "{}", &notice, nullptr));
    ASSERT_EQ(copiesOf(m_name).size(), 1);
    EXPECT_EQ(readFile(path(copiesOf(m_name).first())), QByteArray("not json"));
    EXPECT_EQ(modeOf(path(m_name)), mode_t(0600)) << "a save never keeps the old file's mode";

    // The damaged file went away before the save: nothing to keep, nothing said.
    files.mark(QStringLiteral("gone.json"));
    ASSERT_TRUE(files.write(QStringLiteral("gone.json"), "{}", &notice, nullptr));
    EXPECT_EQ(notice, std::nullopt);
    EXPECT_TRUE(copiesOf(QStringLiteral("gone.json")).isEmpty());
}

TEST_F(DamagedFilesTest, ASecretOthersCanReadIsMadePrivateAtOnceAndSaidSo)
{
    // The first three modes let the group or others in and must end as 0600 with a notice; 0600
    // itself needs no change, so its notice stays empty.
    for (const mode_t mode : {mode_t(0644), mode_t(0604), mode_t(0660), mode_t(0600)}) {
        SCOPED_TRACE(mode);
        writeFile(path(m_name), "{}", mode);
        DamagedFiles files(m_directory);
        // The third argument says that the file holds a secret. Without it, as in the last read
        // below, the mode is left alone.
        const DamagedFiles::Read read = files.read(m_name, 1024, true);
        EXPECT_EQ(read.bytes, QByteArray("{}"));
        EXPECT_EQ(modeOf(path(m_name)), mode_t(0600)) << "before anything is saved";
        EXPECT_EQ(read.notice, mode == 0600 ? std::nullopt : std::optional(DamagedFiles::madePrivateNotice(m_name)));
    }
    // A file that holds no secret is read as it is.
    writeFile(path(m_name), "{}", 0644);
    DamagedFiles files(m_directory);
    EXPECT_EQ(files.read(m_name, 1024).notice, std::nullopt);
    EXPECT_EQ(modeOf(path(m_name)), mode_t(0644));
}
