/*
 * Checks how the preferences file is read, saved, set aside when damaged, and cleaned of leftover
 * temporary files, using real files in a temporary directory. Reading has three outcomes: defaults
 * for a missing file, repaired values for usable JSON, and an error for anything else. A file that
 * cannot be read goes through preserveDamaged(), which copies it or moves it aside, and then
 * write() can replace it. Many tests compare the whole directory listing, so a stray partial or
 * temporary file fails them too.
 */
#include "Store/PreferencesFile.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace PrivateFiles;

namespace {

// Valid JSON of exactly the given size: an object padded with trailing spaces.
QByteArray paddedJson(const QByteArray &object, qsizetype size)
{
    // JSON allows white space after the value, so the padding changes the size and not the
    // meaning: "{}" padded to 65537 bytes gets 65535 spaces. The size must not be below the
    // object's own length, because padding cannot shorten it.
    QByteArray bytes = object;
    bytes.append(size - object.size(), ' ');
    return bytes;
}

// The recovery name of every private file: the file's name, ".recovery." and an upper-case UUID.
const QRegularExpression RecoveryName(
    QStringLiteral("^preferences\\.json\\.recovery\\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// Gives a test an empty directory and a PreferencesFile working in it; the tests place and inspect
// the files directly on disk.
class PreferencesFileTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test writes to a path under
    // a directory that was not created.
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }
    QString path(const QString &name) const { return m_root.path() + u'/' + name; }
    QString preferencesPath() const { return path(QStringLiteral("preferences.json")); }
    // Lists the directory as a whole, which exposes files a test did not expect and not just the
    // ones it names.
    QStringList names() const { return entries(m_root.path()); }

    QTemporaryDir m_root;
    // Initialised from m_root.path(), so it has to stay declared after m_root.
    PreferencesFile m_file{m_root.path()};
};

} // namespace

TEST_F(PreferencesFileTest, AMissingFileReadsAsTheDefaults)
{
    CodedError error;
    // A missing file counts as success: the result has a value, and no field is reported as
    // repaired.
    const auto read = m_file.read(&error);
    ASSERT_TRUE(read) << error.text().toStdString();
    EXPECT_EQ(read->preferences, Preferences());
    EXPECT_TRUE(read->repairedFields.isEmpty());
    // Reading must not create the file as a side effect.
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(PreferencesFileTest, ReadsThroughTheRecoveringDecoderWithinTheSizeCap)
{
    // Exactly 65536 bytes, the largest size still read; the next test shows that 65537 is refused.
    writeFile(preferencesPath(), paddedJson(R"({"notchWidth": 1000, "accent": 5, "enableMedia": false})", 65536));
    CodedError error;
    const auto read = m_file.read(&error);
    ASSERT_TRUE(read) << error.text().toStdString();
    // A number out of range is pulled to the nearest limit, so 1000 becomes 400, while a value of
    // the wrong type, the accent 5, falls back to the default.
    EXPECT_EQ(read->preferences.notchWidth, 400);
    EXPECT_EQ(read->preferences.accent, QStringLiteral("mint"));
    EXPECT_FALSE(read->preferences.enableMedia);
    // The repaired names do not follow the order in the file, where notchWidth comes first.
    // enableMedia was valid and is not listed.
    EXPECT_EQ(read->repairedFields, (QStringList{QStringLiteral("accent"), QStringLiteral("notchWidth")}));
}

// Defaults returned for one of these would let the next save overwrite a file that is damaged but
// present, so read() has to give no value and a precise error.
TEST_F(PreferencesFileTest, RefusesFilesItCannotTrustWithoutFallingBackToDefaults)
{
    const QString cocoa = CodedError::fileDomain();
    const QString posix = CodedError::posixDomain();
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    struct Case
    {
        const char *name;
        // Creates the offending entry at the preferences path; it runs inside the loop, after the
        // previous case has been cleared.
        std::function<void()> make;
        QString domain;
        int code;
    };
    // The codes separate the causes: a wrong kind of entry is a corrupt file, text that does not
    // parse is a corrupt property list, and an empty file or a top level that is no object is a
    // decoding error. The pipe has no writer, so a plain blocking open for reading would hang here
    // instead of failing.
    const Case cases[] = {
        {"one byte over the cap", [&] { writeFile(preferencesPath(), paddedJson("{}", 65537)); }, cocoa,
         CodedError::FileReadTooLarge},
        {"empty file", [&] { writeFile(preferencesPath(), QByteArray()); }, cocoa, CodedError::CoderReadCorrupt},
        {"directory", [&] { makeDirectory(preferencesPath(), 0700); }, cocoa, CodedError::FileReadCorruptFile},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(preferencesPath()).constData(), 0600), 0); }, cocoa,
         CodedError::FileReadCorruptFile},
        {"symbolic link to a valid file",
         [&] {
             // The target holds valid JSON, so the refusal can come only from the link itself.
             writeFile(elsewhere, "{}");
             ASSERT_TRUE(QFile::link(elsewhere, preferencesPath()));
         },
         cocoa, CodedError::FileReadCorruptFile},
        {"top-level array", [&] { writeFile(preferencesPath(), "[]"); }, cocoa, CodedError::CoderReadCorrupt},
        {"not JSON", [&] { writeFile(preferencesPath(), "{\"enableMedia\": tru"); }, cocoa,
         CodedError::PropertyListReadCorrupt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        // A fresh error for this case, so a code left by the one before cannot satisfy the check.
        CodedError error;
        EXPECT_FALSE(m_file.read(&error));
        EXPECT_TRUE(error.is(c.domain, c.code)) << error.text().toStdString();
        // Clears whatever the case made. remove() takes files, pipes and the link itself, rmdir()
        // takes the directory, and the call that does not fit fails without effect.
        QFile::remove(preferencesPath());
        ::rmdir(QFile::encodeName(preferencesPath()).constData());
        QFile::remove(elsewhere);
    }
}

TEST_F(PreferencesFileTest, CopiesADamagedFileAsideOnceWithTheSameBytes)
{
    // Too large to read, small enough to copy.
    const QByteArray damaged = paddedJson(R"({"accent": 7})", 65537);
    // The original is readable by others on purpose: the copy has to be 0600 on its own account
    // and not by inheriting the mode.
    writeFile(preferencesPath(), damaged, 0644);
    std::optional<QString> preserved;
    CodedError error;
    ASSERT_TRUE(m_file.preserveDamaged(&preserved, &error)) << error.text().toStdString();
    ASSERT_TRUE(preserved);
    const QString copyName = QFileInfo(*preserved).fileName();
    // The name carries a UUID, so an earlier copy is not in the way of a later one.
    EXPECT_TRUE(RecoveryName.match(copyName).hasMatch()) << copyName.toStdString();
    EXPECT_EQ(QFileInfo(*preserved).absolutePath(), m_root.path());
    // The bytes are compared in full, padding included, since the copy must keep what could not be
    // parsed.
    EXPECT_EQ(readFile(*preserved), damaged);
    EXPECT_EQ(modeOf(*preserved), 0600u);
    // The original stays until the save replaces it.
    EXPECT_EQ(readFile(preferencesPath()), damaged);
    EXPECT_EQ(modeOf(preferencesPath()), 0644u);
    EXPECT_EQ(PreferencesFile::preservedNotice(*preserved),
              QStringLiteral("The original preferences.json was preserved as ") + copyName + u'.');

    // An empty file is copied as an empty file.
    writeFile(preferencesPath(), QByteArray());
    // preserved still holds the first copy's path. That copy has 65537 bytes, so the check for
    // empty content below fails if the path is not updated.
    ASSERT_TRUE(m_file.preserveDamaged(&preserved, &error));
    ASSERT_TRUE(preserved);
    EXPECT_TRUE(exists(*preserved));
    EXPECT_EQ(readFile(*preserved), QByteArray());
}

TEST_F(PreferencesFileTest, WithNoFileThereIsNothingToPreserve)
{
    // Starts with a value so the test can see it being cleared; a caller would otherwise announce
    // a copy that does not exist.
    std::optional<QString> preserved = QStringLiteral("stale");
    CodedError error;
    // Nothing to preserve is success, which lets a first save go on.
    EXPECT_TRUE(m_file.preserveDamaged(&preserved, &error));
    EXPECT_FALSE(preserved);
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(PreferencesFileTest, MovesAsideWhatCannotBeCopiedSoSavesCanGoOn)
{
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    struct Case
    {
        const char *name;
        std::function<void()> make;
        // Receives the path the entry was moved to and checks that it arrived unchanged in kind
        // and content.
        std::function<void(const QString &)> check;
    };
    // One byte more than may be copied, the smallest size that has to be moved instead.
    const QByteArray huge(PreferencesFile::MaximumBackupSize + 1, 'x');
    const Case cases[] = {
        {"over the copy cap", [&] { writeFile(preferencesPath(), huge); },
         [&](const QString &moved) { EXPECT_EQ(readFile(moved), huge); }},
        {"directory",
         [&] {
             // The directory has content, so the check can show that it was moved whole and not
             // recreated empty.
             makeDirectory(preferencesPath(), 0700);
             writeFile(preferencesPath() + QStringLiteral("/inside"), "kept");
         },
         [&](const QString &moved) { EXPECT_EQ(readFile(moved + QStringLiteral("/inside")), QByteArray("kept")); }},
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(preferencesPath()).constData(), 0600), 0); },
         [&](const QString &moved) {
             // lstat() inspects the pipe without opening it; reading it like a file could block.
             struct stat st = {};
             ASSERT_EQ(::lstat(QFile::encodeName(moved).constData(), &st), 0);
             EXPECT_TRUE(S_ISFIFO(st.st_mode));
         }},
        {"symbolic link",
         [&] {
             writeFile(elsewhere, "linked");
             ASSERT_TRUE(QFile::link(elsewhere, preferencesPath()));
         },
         [&](const QString &moved) {
             // The link itself moves and its target is neither moved nor changed.
             EXPECT_TRUE(isSymbolicLink(moved));
             EXPECT_EQ(readFile(elsewhere), QByteArray("linked"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        std::optional<QString> preserved;
        CodedError error;
        ASSERT_TRUE(m_file.preserveDamaged(&preserved, &error)) << error.text().toStdString();
        ASSERT_TRUE(preserved);
        EXPECT_TRUE(RecoveryName.match(QFileInfo(*preserved).fileName()).hasMatch());
        // This is the difference from a copied file, whose original stays: after a move the
        // preferences path is free.
        EXPECT_FALSE(exists(preferencesPath()));
        c.check(*preserved);
        // The save that follows can now write the file.
        EXPECT_TRUE(m_file.write("{}", &error)) << error.text().toStdString();
        EXPECT_EQ(readFile(preferencesPath()), QByteArray("{}"));

        QFile::remove(preferencesPath());
        QFile::remove(elsewhere);
        // isDir() follows links, so a link is ruled out first and recursive removal is left to
        // real directories.
        if (QFileInfo(*preserved).isDir() && !isSymbolicLink(*preserved))
            QDir(*preserved).removeRecursively();
        else
            QFile::remove(*preserved);
    }
}

TEST_F(PreferencesFileTest, AFailedCopyLeavesNoPartialCopyAndTheOriginalInPlace)
{
    // The original is written before the limit applies, so it is complete at 10000 bytes while its
    // copy can reach 4096 at most.
    const QByteArray damaged(10000, 'd');
    writeFile(preferencesPath(), damaged);
    // The copy's write hits the file size limit half-way, as on a full disk.
    std::optional<QString> preserved;
    CodedError error;
    bool ok = false;
    {
        // The limit lives only in this block, so the checks afterwards run without it.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.isActive());
        // The result is kept and checked outside the block, once file writing is back to normal.
        ok = m_file.preserveDamaged(&preserved, &error);
    }

    EXPECT_FALSE(ok);
    EXPECT_FALSE(preserved);
    // The system's own error reaches the caller instead of a general write error.
    EXPECT_TRUE(error.is(CodedError::posixDomain(), EFBIG)) << error.text().toStdString();
    // The original is the only entry left, so the partial copy was deleted. There was also no
    // fallback to moving the file, which is meant for entries that cannot be copied by nature.
    EXPECT_EQ(names(), QStringList{QStringLiteral("preferences.json")});
    EXPECT_EQ(readFile(preferencesPath()), damaged);
}

TEST_F(PreferencesFileTest, WriteReplacesTheFileAndALinkInsteadOfFollowingIt)
{
    CodedError error;
    ASSERT_TRUE(m_file.write("{\"a\":1}", &error)) << error.text().toStdString();
    // The second save meets an existing file and has to replace it completely, leaving no
    // temporary file behind.
    ASSERT_TRUE(m_file.write("{\"a\":2}", &error));
    EXPECT_EQ(readFile(preferencesPath()), QByteArray("{\"a\":2}"));
    EXPECT_EQ(names(), QStringList{QStringLiteral("preferences.json")});

    QFile::remove(preferencesPath());
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    writeFile(elsewhere, "untouched");
    // A save that opened the path for writing would follow the link and overwrite elsewhere.json;
    // replacing the directory entry leaves the target as it was.
    ASSERT_TRUE(QFile::link(elsewhere, preferencesPath()));
    ASSERT_TRUE(m_file.write("{}", &error)) << error.text().toStdString();
    EXPECT_FALSE(isSymbolicLink(preferencesPath()));
    EXPECT_EQ(readFile(preferencesPath()), QByteArray("{}"));
    EXPECT_EQ(readFile(elsewhere), QByteArray("untouched"));

    // write() does not create its directory, so a missing one is reported as an error.
    PreferencesFile missing(path(QStringLiteral("missing")));
    EXPECT_FALSE(missing.write("{}", &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteUnknown)) << error.text().toStdString();
}

namespace {

// Sets the process's umask while it lives.
class UmaskGuard final
{
public:
    // umask() sets the new mask and returns the old one in a single call. The mask belongs to the
    // whole process, so it also affects files made by other code while the guard lives.
    explicit UmaskGuard(mode_t mask) : m_previous(::umask(mask)) { }
    ~UmaskGuard() { ::umask(m_previous); }
    // A copy would restore the mask a second time, possibly after another guard had set its own.
    UmaskGuard(const UmaskGuard &) = delete;
    UmaskGuard &operator=(const UmaskGuard &) = delete;

private:
    mode_t m_previous;
};

} // namespace

TEST_F(PreferencesFileTest, ANewFileIsPrivateWhateverTheUmask)
{
    // With this mask, a file created with the usual 0666 would end up as 0644, so 0600 below shows
    // that the mode is set on purpose.
    const UmaskGuard umask(022);
    CodedError error;
    ASSERT_TRUE(m_file.write("{}", &error)) << error.text().toStdString();
    EXPECT_EQ(modeOf(preferencesPath()), 0600u);
    EXPECT_EQ(names(), QStringList{QStringLiteral("preferences.json")});

    // So is the file that replaces a link.
    QFile::remove(preferencesPath());
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    // The target starts as 0644 so that the last check can tell whether tightening the mode went
    // through the link.
    writeFile(elsewhere, "untouched", 0644);
    ASSERT_TRUE(QFile::link(elsewhere, preferencesPath()));
    ASSERT_TRUE(m_file.write("{}", &error)) << error.text().toStdString();
    EXPECT_FALSE(isSymbolicLink(preferencesPath()));
    EXPECT_EQ(modeOf(preferencesPath()), 0600u);
    EXPECT_EQ(modeOf(elsewhere), 0644u);
}

TEST_F(PreferencesFileTest, EverySaveLeavesTheFilePrivateWhateverItsModeWas)
{
    const UmaskGuard umask(022);
    CodedError error;
    // The first mode is already right and must stay; the other two grant reading to the group or
    // to others and must not be carried over to the new file.
    for (const mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0640)}) {
        writeFile(preferencesPath(), "{\"old\":true}", mode);
        ASSERT_TRUE(m_file.write("{}", &error)) << error.text().toStdString();
        EXPECT_EQ(readFile(preferencesPath()), QByteArray("{}"));
        EXPECT_EQ(modeOf(preferencesPath()), 0600u) << std::oct << mode;
    }
}

TEST_F(PreferencesFileTest, TemporaryNamesAreQSaveFilesOwnExactly)
{
    // The names QSaveFile gives its temporary file are those of a QTemporaryFile named after the
    // target: checked against this Qt, so a change in its naming shows here.
    for (int i = 0; i < 200; ++i) {
        // A template without a placeholder gets a dot and six random letters appended. The suffix
        // is random, hence many rounds.
        QTemporaryFile temporary(preferencesPath());
        ASSERT_TRUE(temporary.open());
        const QString name = QFileInfo(temporary.fileName()).fileName();
        EXPECT_TRUE(PreferencesFile::isTemporaryFileName(name)) << name.toStdString();
    }
    // The bare placeholder also passes, as it is itself six letters.
    for (const char *name : {"preferences.json.AbCdEf", "preferences.json.zzzzzz", "preferences.json.XXXXXX"})
        EXPECT_TRUE(PreferencesFile::isTemporaryFileName(QString::fromLatin1(name))) << name;

    // Near misses, such as five or seven characters, a digit, a hyphen, a missing dot, another
    // base name or an added extension. The accented letter is two bytes but one character, so
    // fromUtf8() gives a suffix of the right length that fails only for not being an ASCII letter.
    for (const char *name :
         {"", "preferences.json", "preferences.json.", "preferences.json.AbCdE", "preferences.json.AbCdEfG",
          "preferences.json.AbCd3f", "preferences.json.AbC-Ef", "preferences.json.AbCdE\xc3\xa9",
          ".preferences.json.AbCdEf", "preferences.jsonAbCdEf", "preferences.json.AbCdEf.tmp",
          "Preferences.json.AbCdEf", "other.json.AbCdEf", "preferences.recovery.AbCdEf",
          "preferences.recovery.3F2504E0-4F89-41D3-9A0C-0305E82C3301.json",
          ".preferences.json.3F2504E0-4F89-41D3-9A0C-0305E82C3301.tmp"})
        EXPECT_FALSE(PreferencesFile::isTemporaryFileName(QString::fromUtf8(name))) << name;
}

TEST_F(PreferencesFileTest, TheSweepRemovesOnlyStaleTemporariesOfSaves)
{
    writeFile(preferencesPath(), "{\"real\":true}");
    // Both names have the dot and six letters. The files differ in content and mode, which must
    // not matter to the sweep.
    QStringList stale = {QStringLiteral("preferences.json.QwErTy"), QStringLiteral("preferences.json.abcdef")};
    writeFile(path(stale.at(0)), "{\"half");
    writeFile(path(stale.at(1)), "", 0644);
    // The sweep's result is compared as a list, so the expected names are put in sorted order.
    stale.sort();

    // Names that come close but do not fit, for example digits in the suffix, seven letters, or a
    // leading dot.
    const QStringList kept = {
        QStringLiteral("preferences.recovery.3F2504E0-4F89-41D3-9A0C-0305E82C3301.json"),
        QStringLiteral("preferences.json.abc123"),
        QStringLiteral("preferences.json.abcdefg"),
        QStringLiteral(".preferences.json.AbCdEf"),
        QStringLiteral("activity-timer.json"),
        // The private writes' temporaries are PrivateFile's to judge.
        QStringLiteral(".activity-timer.json.3F2504E0-4F89-41D3-9A0C-0305E82C3301.tmp"),
    };
    for (const QString &name : kept)
        writeFile(path(name), "keep");
    const QString elsewhere = path(QStringLiteral("elsewhere.json"));
    writeFile(elsewhere, "victim");
    // From here on the names fit and something else protects the entry: this one is a link, the
    // next a directory.
    ASSERT_TRUE(QFile::link(elsewhere, path(QStringLiteral("preferences.json.LiNkEd"))));
    makeDirectory(path(QStringLiteral("preferences.json.DiRect")), 0700);
    writeFile(path(QStringLiteral("preferences.json.DiRect/preferences.json.InSide")), "inner");
    makeDirectory(path(QStringLiteral("sub")), 0700);
    // The name fits, but the file lies one level down; the sweep must not descend into
    // subdirectories.
    writeFile(path(QStringLiteral("sub/preferences.json.NeSted")), "nested");
    writeFile(path(QStringLiteral("preferences.json.FoReign")), "foreign");
    // A regular file with a fitting name, kept only because another user owns it.
    setOwner(path(QStringLiteral("preferences.json.FoReign")), OtherUser);

    // The listing is taken before the sweep and reduced by the two stale names, so removing
    // anything else shows as a difference.
    QStringList expected = names();
    for (const QString &name : stale)
        expected.removeOne(name);
    EXPECT_EQ(PreferencesFile::removeStaleTemporaries(m_root.path()), stale);
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(readFile(preferencesPath()), QByteArray("{\"real\":true}"));
    for (const QString &name : kept)
        EXPECT_EQ(readFile(path(name)), QByteArray("keep")) << name.toStdString();
    EXPECT_TRUE(isSymbolicLink(path(QStringLiteral("preferences.json.LiNkEd"))));
    EXPECT_EQ(readFile(elsewhere), QByteArray("victim"));
    EXPECT_EQ(readFile(path(QStringLiteral("preferences.json.DiRect/preferences.json.InSide"))), QByteArray("inner"));
    EXPECT_EQ(readFile(path(QStringLiteral("sub/preferences.json.NeSted"))), QByteArray("nested"));
    EXPECT_EQ(readFile(path(QStringLiteral("preferences.json.FoReign"))), QByteArray("foreign"));
}

TEST(PreferencesFileResetTest, ResetKeepsOnlyTheOnboardingMark)
{
    // Both values are tried, since one of them equals the default and would pass even if the mark
    // were not carried over.
    for (const bool completed : {true, false}) {
        SCOPED_TRACE(completed);
        Preferences current;
        current.completedOnboarding = completed;
        // Changed settings that a reset has to drop.
        current.notchWidth = 250;
        current.accent = QStringLiteral("orange");
        current.enableWeather = true;
        Preferences expected;
        expected.completedOnboarding = completed;
        EXPECT_EQ(PreferencesFile::resetValue(current), expected);
    }
}
