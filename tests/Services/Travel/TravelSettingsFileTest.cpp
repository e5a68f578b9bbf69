/*
 * Checks how travel settings are read from and written to travel-settings.json, mostly through a
 * whole TravelController, which loads the file while it is being constructed. A typical test puts
 * bytes on disk, builds a controller, and looks at the settings, the error text and what is left
 * in the folder. Each call to load() makes a new controller on the same directory, so whatever
 * carries over between two of them went through the disk. The later tests turn to saving: the
 * round trip, the copy kept of a damaged file, and the warning after a failed save.
 */
#include "Services/Travel/TravelSettingsFile.h"

#include "Base/DamagedFiles.h"
#include "Platform/Simulated/SimulatedMapService.h"
#include "Services/Travel/TravelController.h"
#include "Services/Travel/TravelPublication.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

namespace {

// Alert keys in the file must be exactly 64 characters long, and this is the simplest one that
// qualifies.
const QString Key64 = QString(64, u'a');

// The starting point for the rule tests: it passes as it stands, so a variant with one change
// shows what that change does. Its times use the file's own count of seconds, in which the
// fixture's clock stands at 787,000,000. The attempt is therefore 100 s ahead, within the 900 s
// that loading accepts.
QJsonObject validFile()
{
    return QJsonObject{
        {QStringLiteral("enabled"), true},
        {QStringLiteral("mode"), QStringLiteral("walking")},
        {QStringLiteral("bufferMinutes"), 15},
        {QStringLiteral("origin"),
         QJsonObject{{QStringLiteral("latitude"), 52.52},
                     {QStringLiteral("longitude"), 13.405},
                     {QStringLiteral("source"), QStringLiteral("manual")},
                     {QStringLiteral("consented"), true},
                     {QStringLiteral("selectedAt"), 787'000'000.5}}},
        {QStringLiteral("lastRouteAttempt"), 787'000'100.0},
        {QStringLiteral("notifiedDeadlines"), QJsonObject{{Key64, 787'000'200.0}}},
    };
}

// Compact output has no spaces between tokens, so the size test below pads from the smallest form.
QByteArray bytes(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

class TravelSettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(directory.isValid()); }

    QString path() const { return directory.path() + QStringLiteral("/travel-settings.json"); }

    std::unique_ptr<TravelController> load()
    {
        // There is no location service and the bundle is empty, since neither plays a part in
        // reading the settings. The file is read inside this constructor, so it must be in place
        // before load() is called.
        return std::make_unique<TravelController>(time, time, &maps, nullptr, BundleInfo(), directory.path());
    }

    // Loads the file and tells whether it was taken (true) or replaced by defaults with the warning.
    bool accepted(const QByteArray &content, mode_t mode = 0600)
    {
        // Each call replaces the file at the same path, so one test can try many contents in a
        // row.
        PrivateFiles::writeFile(path(), content, mode);
        const auto travel = load();
        // A refused file shows itself by an error text after construction; a file that was taken
        // leaves none.
        const bool warned = travel->lastError().has_value();
        if (warned) {
            EXPECT_TRUE(travel->lastError()->startsWith(QStringLiteral("Could not read travel-settings.json: ")));
        }
        // The check works both ways: a warning must come with the defaults, and no warning with
        // something else. Content expected to be accepted must therefore differ from the defaults
        // in at least one value, as validFile() does with alerts switched on.
        EXPECT_EQ(warned, travel->settings() == TravelController::TravelSettings())
            << "a rejected file leaves exactly the defaults";
        return !warned;
    }

    QTemporaryDir directory;
    // The file counts its seconds from a moment 978,307,200 s after the Unix epoch. Adding the two
    // puts the clock at exactly 787,000,000 in the file's terms, so the tests can write offsets
    // such as + 900 directly.
    VirtualTime time{QDateTime::fromSecsSinceEpoch(978'307'200 + 787'000'000, Qt::UTC)};
    SimulatedMapService maps{time};
};

} // namespace

TEST_F(TravelSettingsFileTest, NoFileGivesTheDefaultsQuietly)
{
    const auto travel = load();
    EXPECT_EQ(travel->settings(), TravelController::TravelSettings());
    EXPECT_EQ(travel->lastError(), std::nullopt);
    EXPECT_FALSE(PrivateFiles::exists(path())) << "reading never creates the file";
}

TEST_F(TravelSettingsFileTest, ReadsAValidFileAndRepairsItsMode)
{
    // The file starts out readable by group and others. Loading accepts it and narrows the mode to
    // 0600, with no error and no save needed.
    PrivateFiles::writeFile(path(), bytes(validFile()), 0644);
    const auto travel = load();
    EXPECT_EQ(travel->lastError(), std::nullopt);
    EXPECT_EQ(PrivateFiles::modeOf(path()), mode_t(0600));
    const TravelController::TravelSettings &settings = travel->settings();
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.mode, TravelMode::walking);
    EXPECT_EQ(settings.bufferMinutes, 15);
    // A fatal check, because the lines after it dereference the origin.
    ASSERT_TRUE(settings.origin);
    EXPECT_EQ(settings.origin->latitude, 52.52);
    EXPECT_EQ(settings.origin->source, QStringLiteral("manual"));
    EXPECT_EQ(settings.notifiedDeadlines.size(), 1);
    EXPECT_TRUE(travel->state().enabled) << "published at construction, not left off until the first evaluation";
}

TEST_F(TravelSettingsFileTest, EveryRuleOfTheFileDecidesAlone)
{
    // Replaces one top-level value in a new copy of the valid file. Inserting under an existing
    // key overwrites it, so the other values stay valid.
    const auto with = [](const QString &key, const QJsonValue &value) {
        QJsonObject object = validFile();
        object.insert(key, value);
        return object;
    };
    // The same one level down: the origin is copied, changed in one field and put back whole.
    const auto withOrigin = [&with](const QString &key, const QJsonValue &value) {
        QJsonObject origin = validFile().value(u"origin").toObject();
        origin.insert(key, value);
        return with(QStringLiteral("origin"), origin);
    };
    // Makes the given number of distinct keys by padding a counter with zeros: for i = 7 and
    // length 64, that is 63 zeros and a 7. Distinct keys matter, because equal ones would collapse
    // into one entry and the count would be wrong.
    const auto withKeys = [&with](int count, qsizetype length) {
        QJsonObject keys;
        for (int i = 0; i < count; ++i)
            keys.insert(QString::number(i).rightJustified(length, u'0'), 787'000'000.0 + i);
        return with(QStringLiteral("notifiedDeadlines"), keys);
    };
    QJsonObject noBuffer = validFile();
    noBuffer.remove(QStringLiteral("bufferMinutes"));
    // The two ways to leave out an optional value are tested together: the attempt has no key at
    // all, and the origin is present but null.
    QJsonObject optionalsAbsent = validFile();
    optionalsAbsent.remove(QStringLiteral("lastRouteAttempt"));
    optionalsAbsent.insert(QStringLiteral("origin"), QJsonValue::Null);

    // The cases sit on both sides of the limits. A buffer of 120 passes and 120.5 does not; 128
    // alert keys pass and 129 do not; a latitude of -90 passes and 90.5 does not. The length of an
    // alert key is checked but not its alphabet, so 64 times "z" is accepted. One broken value
    // rejects the whole file, not just the field it belongs to.
    const struct
    {
        const char *name;
        QJsonObject file;
        bool accepted;
    } cases[] = {
        {"buffer 120", with(QStringLiteral("bufferMinutes"), 120), true},
        {"buffer 120.5", with(QStringLiteral("bufferMinutes"), 120.5), false},
        {"buffer -1", with(QStringLiteral("bufferMinutes"), -1), false},
        {"buffer missing", noBuffer, false},
        {"mode driving is no file value", with(QStringLiteral("mode"), QStringLiteral("driving")), false},
        {"128 alert keys", withKeys(128, 64), true},
        {"129 alert keys", withKeys(129, 64), false},
        {"a key of 63 characters", withKeys(1, 63), false},
        {"64 characters that are not hexadecimal",
         with(QStringLiteral("notifiedDeadlines"), QJsonObject{{QString(64, u'z'), 1.0}}), true},
        {"origin not consented", withOrigin(QStringLiteral("consented"), false), false},
        {"origin of another source", withOrigin(QStringLiteral("source"), QStringLiteral("guess")), false},
        {"latitude 90.5", withOrigin(QStringLiteral("latitude"), 90.5), false},
        {"latitude -90", withOrigin(QStringLiteral("latitude"), -90), true},
        {"longitude 180", withOrigin(QStringLiteral("longitude"), 180), true},
        {"origin null and no attempt", optionalsAbsent, true},
        {"enabled as text", with(QStringLiteral("enabled"), QStringLiteral("yes")), false},
        {"unknown keys are ignored", with(QStringLiteral("later"), 1), true},
    };
    // A refusal in one case cannot spill into the next: the file is written anew and read by a new
    // controller each time.
    for (const auto &c : cases)
        EXPECT_EQ(accepted(bytes(c.file)), c.accepted) << c.name;
}

TEST_F(TravelSettingsFileTest, DamagedLinkedOrOversizedFilesAreRefusedAndKept)
{
    // Three kinds of damage: JSON cut off in the middle, an empty file, and well-formed JSON whose
    // top level is an array, not an object.
    EXPECT_FALSE(accepted("{\"enabled\": tru"));
    EXPECT_FALSE(accepted(""));
    EXPECT_FALSE(accepted("[]"));

    // Exactly 65,536 bytes are read; one byte more is refused.
    QByteArray fits = bytes(validFile());
    // JSON allows white space after the value, so padding with spaces changes the size and nothing
    // else. A refusal one byte later can then be due to the size alone.
    fits.append(QByteArray(65'536 - fits.size(), ' '));
    EXPECT_TRUE(accepted(fits));
    EXPECT_FALSE(accepted(fits + ' '));
    EXPECT_EQ(PrivateFiles::readFile(path()).size(), 65'537) << "a refused file stays on disk";

    // A link is never followed, whether it leads to a valid file or nowhere: the same answer as
    // for every private file.
    const QString linkRefused = DamagedFiles::unreadableText(
        QStringLiteral("travel-settings.json"),
        CodedError::file(CodedError::FileReadCorruptFile,
                         QStringLiteral("The file couldn’t be opened because it is a symbolic link.")));
    QFile::remove(path());
    // The target is a valid file, so the link itself is the one reason left to refuse it.
    const QString target = directory.path() + QStringLiteral("/elsewhere.json");
    PrivateFiles::writeFile(target, bytes(validFile()));
    // The regular file from the steps above was removed first, because symlink() fails when the
    // name is taken.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path()).constData()), 0);
    EXPECT_EQ(load()->lastError(), linkRefused);
    // Removing the path deletes the link and leaves its target, which makes room for the next
    // link.
    QFile::remove(path());
    // This link leads nowhere. It must not pass for an absent file, which would give the defaults
    // without a word; it gets the same error as a link to a valid file.
    ASSERT_EQ(::symlink("/nonexistent/travel.json", QFile::encodeName(path()).constData()), 0);
    const auto dangling = load();
    EXPECT_EQ(dangling->lastError(), linkRefused);
    EXPECT_EQ(dangling->settings(), TravelController::TravelSettings());

    // A directory in its place is no regular file, and the error says what it is.
    QFile::remove(path());
    // The link was removed just before, so the folder can take the name of the settings file.
    PrivateFiles::makeDirectory(path(), 0700);
    EXPECT_EQ(load()->lastError(),
              QStringLiteral("Could not read travel-settings.json: The file couldn’t be opened because it is a "
                             "folder. The original will be preserved before replacement."));
}

TEST_F(TravelSettingsFileTest, AnAttemptFarInTheFutureLoadsAsNow)
{
    QJsonObject file = validFile();
    // Two hours ahead of the clock is more than the 900 s allowed, so the loaded attempt becomes
    // the current time.
    file.insert(QStringLiteral("lastRouteAttempt"), 787'000'000.0 + 7200);
    PrivateFiles::writeFile(path(), bytes(file));
    EXPECT_EQ(load()->settings().lastRouteAttempt, time.now());

    // Exactly at the limit, so the value is kept. A larger offset is replaced by now, not cut down
    // to 900 s.
    file.insert(QStringLiteral("lastRouteAttempt"), 787'000'000.0 + 900);
    PrivateFiles::writeFile(path(), bytes(file));
    EXPECT_EQ(load()->settings().lastRouteAttempt, time.now().addSecs(900)) << "900 s ahead is kept";
}

TEST_F(TravelSettingsFileTest, SavingWritesWhatLoadingReadsBack)
{
    const auto travel = load();
    // configure() saves on its own, so the file can be read straight afterwards.
    travel->configure(true, QStringLiteral("walking"), 7.5);
    const QJsonObject written = QJsonDocument::fromJson(PrivateFiles::readFile(path())).object();
    EXPECT_FALSE(written.contains(u"origin")) << "no origin key without an origin";
    EXPECT_FALSE(written.contains(u"lastRouteAttempt"));
    // Looking for any space works because none of the values written here contains one.
    EXPECT_EQ(PrivateFiles::readFile(path()).contains(' '), false) << "compact";
    EXPECT_EQ(PrivateFiles::modeOf(path()), mode_t(0600));

    // Coordinates at the ends of their ranges must survive the trip through the file unchanged.
    // The first comparison goes through the disk with a new controller, the second through
    // encoding and decoding alone.
    travel->setOrigin(-90, 180);
    EXPECT_EQ(load()->settings(), travel->settings());
    EXPECT_EQ(TravelController::decodeSettings(TravelController::encodeSettings(travel->settings())),
              travel->settings());
}

TEST_F(TravelSettingsFileTest, ADamagedFileIsNamedAndCopiedAsideBeforeTheFirstSave)
{
    const QString name = QStringLiteral("travel-settings.json");
    // Lists the copies by name, whatever kind of entry they are, so a copy that ended up as a
    // folder or a special file would be counted too.
    const auto copies = [&] {
        return QDir(directory.path())
            .entryList({name + QStringLiteral(".recovery.*")},
                       QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    };
    PrivateFiles::writeFile(path(), "{\"enabled\": tru");
    auto travel = load();
    // The error uses the same wording as for other damaged files and names this one. Loading alone
    // makes no copy and leaves the damaged bytes where they are.
    EXPECT_EQ(travel->lastError(), DamagedFiles::unreadableText(name, CodedError::file(CodedError::CoderReadCorrupt)));
    EXPECT_EQ(travel->settings(), TravelController::TravelSettings());
    EXPECT_EQ(PrivateFiles::readFile(path()), QByteArray("{\"enabled\": tru")) << "kept until replaced";

    // The first save after the damage copies the old bytes aside before the new settings replace
    // them.
    travel->configure(true, QStringLiteral("walking"), 20);
    // A fatal check, because the next lines take the first entry of the list.
    ASSERT_EQ(copies().size(), 1);
    EXPECT_EQ(PrivateFiles::readFile(directory.path() + u'/' + copies().first()), QByteArray("{\"enabled\": tru"));
    EXPECT_EQ(travel->lastNotice(), DamagedFiles::preservedNotice(name, copies().first()));
    EXPECT_EQ(travel->lastError(), std::nullopt) << "the save answered the damage";
    EXPECT_EQ(load()->settings(), travel->settings());

    // The file on disk is sound by now, so this save has nothing to preserve and the count stays
    // at one.
    travel->configure(false, QStringLiteral("walking"), 20);
    EXPECT_EQ(copies().size(), 1) << "copied once";
}

TEST_F(TravelSettingsFileTest, AFailedSaveWarnsUntilASaveSucceeds)
{
    // A file where the directory should be: nothing can be written under it.
    const QString blocked = directory.path() + QStringLiteral("/blocked");
    // Puts a real folder in place of the plain file, so the next save can succeed.
    const auto unblock = [&blocked] {
        QFile::remove(blocked);
        PrivateFiles::makeDirectory(blocked, 0700);
    };
    // Two rounds: in the first the storage warning is still the shown error when the save
    // succeeds, in the second another text has replaced it.
    for (const bool otherError : {false, true}) {
        QFile::remove(blocked);
        // The second round finds the folder that the first one left behind, and QFile::remove()
        // does not delete folders. Between them, the two calls clear whichever kind is there and
        // do no harm when there is nothing.
        QDir(blocked).removeRecursively();
        PrivateFiles::writeFile(blocked, "x");
        TravelController travel(time, time, &maps, nullptr, BundleInfo(), blocked);
        travel.configure(true, QStringLiteral("automobile"), 10);
        EXPECT_EQ(travel.lastError(), TravelController::storageWarning());
        EXPECT_TRUE(travel.settings().enabled) << "the change lasts for the session";
        EXPECT_EQ(PrivateFiles::readFile(blocked), QByteArray("x")) << "nothing replaced";

        unblock();
        // Set between the failure and the good save, so the shown error and the settings file's
        // own record no longer agree.
        if (otherError)
            travel.publication().setLastError(QStringLiteral("Another problem."));
        // Saves again without changing anything. The settings kept in memory since the failed
        // attempt are what gets written now.
        travel.settingsFile().save();
        EXPECT_EQ(travel.settingsFile().persistenceError(), std::nullopt);
        EXPECT_EQ(travel.lastError(), otherError ? std::optional(QStringLiteral("Another problem.")) : std::nullopt)
            << "a success clears only the warning";
        EXPECT_TRUE(PrivateFiles::exists(blocked + QStringLiteral("/travel-settings.json")));
    }
}
