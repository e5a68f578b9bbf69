/*
 * Lays out user and system folders of desktop entries and a made-up proc folder in a temporary
 * directory, then checks what LinuxApplications reports from them. The fixture writes the files
 * first and builds the object over them last, so the tests start from the same tree. Three tests
 * put questions to that fixed tree: what is installed, which process belongs to which entry, and
 * how a refused open is answered. The last one turns on folder watching and changes the files
 * underneath, polling until the answers follow.
 */
#include "Platform/Linux/LinuxApplications.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Platform/Linux/ApplicationFolderWatch.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

// The installed applications from desktop entries, and which of them run, from a fixture folder
// and a process list of our own making.

namespace {

// Creates missing parent folders and replaces what the file held. A failed ASSERT here returns
// from this helper alone; the calling test goes on with the failure recorded. The bytes are
// flushed when the file object goes out of scope, so they are on disk once the call returns.
void writeEntryFile(const QString &path, const QByteArray &bytes)
{
    // Sections 0 to -2 drop the last component: ".../system/kde/a.desktop" gives ".../system/kde".
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class LinuxApplicationsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QString user = m_root.filePath(QStringLiteral("user"));
        const QString system = m_root.filePath(QStringLiteral("system"));
        // Shares its identifier with the system entry below but differs in name and command, so a
        // result shows which of the two was used.
        writeEntryFile(
            user + QStringLiteral("/org.videolan.VLC.desktop"),
            "[Desktop Entry]\nType=Application\nName=My VLC\nIcon=vlc\nExec=/usr/bin/vlc --started-from-file %U\n");
        writeEntryFile(system + QStringLiteral("/org.videolan.VLC.desktop"),
                       "[Desktop Entry]\nType=Application\nName=VLC media player\nExec=vlc\n");
        // Several rules in one entry: the folder becomes a prefix of the identifier ("kde-"), the
        // Name of the action group that comes first must not be taken, and the bytes e2 80 ae are
        // U+202E, a direction override.
        writeEntryFile(system + QStringLiteral("/kde/org.kde.elisa.desktop"),
                       "# comment\n[Desktop Action Play]\nName=Play\n[Desktop Entry]\nName=Elisa\x1b[31m\xe2\x80\xae\n"
                       "Type=Application\nIcon=elisa\nExec=env QT_SCALE=1 elisa-music-player-with-a-long-name %F\n");
        // Complete apart from Hidden=true, which makes an entry count as deleted although its file
        // is there.
        writeEntryFile(system + QStringLiteral("/removed.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\nHidden=true\n");
        writeEntryFile(system + QStringLiteral("/link.desktop"),
                       "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");
        writeEntryFile(system + QStringLiteral("/broken.desktop"), "\0\0\xff[Desktop Entry\nType=Application\n=x\n");
        // The entry is well formed and the padding is one long comment line, so the size of over
        // 300 KiB is what keeps it out of the list.
        writeEntryFile(system + QStringLiteral("/huge.desktop"),
                       "[Desktop Entry]\nType=Application\nName=Huge\nExec=huge\n" + QByteArray(300 * 1024, '#'));
        // A named pipe in an applications folder is skipped, never waited on.
        ASSERT_EQ(::mkfifo(QFile::encodeName(system + QStringLiteral("/pipe.desktop")).constData(), 0600), 0);

        addProcess(101, "/usr/bin/vlc", "vlc");
        // A process whose executable cannot be read is known by its command name, cut to 15 bytes.
        addProcess(202, QByteArray(), "elisa-music-pla");
        // Belongs to none of the entries, for the case of a process without an application.
        addProcess(303, "/usr/bin/bash", "bash");
        // The user folder is listed ahead of the system one, and its entries are expected to win.
        // The folder "none" is not created here; the watching test makes it later.
        m_applications = std::make_unique<LinuxApplications>(
            QStringList{user, system, m_root.filePath(QStringLiteral("none"))},
            m_root.filePath(QStringLiteral("proc")));
    }

    // Mimics the two files of /proc/<pid> used here: "comm" with its trailing newline and the
    // "exe" link. The comm file has to come first because writing it creates the folder the link
    // goes into. The link may dangle, so the program need not be installed, and an empty
    // executable leaves the link out.
    void addProcess(int pid, const QByteArray &executable, const QByteArray &command)
    {
        const QString folder = m_root.filePath(QStringLiteral("proc/%1").arg(pid));
        writeEntryFile(folder + QStringLiteral("/comm"), command + '\n');
        if (!executable.isEmpty()) {
            ASSERT_TRUE(QFile::link(QString::fromUtf8(executable), folder + QStringLiteral("/exe")));
        }
    }

    // Declared before m_applications, so it is destroyed after it and the folders outlive the
    // object that reads them.
    QTemporaryDir m_root;
    std::unique_ptr<LinuxApplications> m_applications;
};

} // namespace

TEST_F(LinuxApplicationsTest, ListsTheApplicationsTheirEntriesDescribe)
{
    // A copy, sorted here so that the indexes below don't depend on the order in which folders are
    // read.
    QList<DesktopApplication> installed = m_applications->installed();
    std::sort(installed.begin(), installed.end(),
              [](const DesktopApplication &a, const DesktopApplication &b) { return a.identifier < b.identifier; });
    ASSERT_EQ(installed.size(), 2);
    EXPECT_EQ(installed[0].identifier, QStringLiteral("kde-org.kde.elisa"));
    // Control and direction characters in a name are dropped.
    EXPECT_EQ(installed[0].name, QStringLiteral("Elisa[31m"));
    EXPECT_EQ(installed[0].icon, QStringLiteral("elisa"));
    // The leading env, its assignment QT_SCALE=1 and the field code %F are all gone, leaving the
    // program that really runs.
    EXPECT_EQ(installed[0].command, QStringList{QStringLiteral("elisa-music-player-with-a-long-name")});
    // The user's entry hides the system's of the same identifier.
    EXPECT_EQ(installed[1].identifier, QStringLiteral("org.videolan.VLC"));
    EXPECT_EQ(installed[1].name, QStringLiteral("My VLC"));
    EXPECT_EQ(installed[1].command,
              (QStringList{QStringLiteral("/usr/bin/vlc"), QStringLiteral("--started-from-file")}));
    // Elisa is found through the command name of process 202, VLC through the executable link of
    // process 101.
    EXPECT_TRUE(m_applications->isRunning(installed[0]));
    EXPECT_TRUE(m_applications->isRunning(installed[1]));

    EXPECT_EQ(m_applications->applicationPath(QStringLiteral("org.videolan.VLC")),
              m_root.filePath(QStringLiteral("user/org.videolan.VLC.desktop")));
    EXPECT_EQ(m_applications->applicationPath(QStringLiteral("removed")), std::nullopt);
    EXPECT_EQ(
        m_applications->bundleIdentifierOfApplication(m_root.filePath(QStringLiteral("user/org.videolan.VLC.desktop"))),
        QStringLiteral("org.videolan.VLC"));
    EXPECT_EQ(m_applications->bundleIdentifierOfApplication(m_root.filePath(QStringLiteral("system/link.desktop"))),
              std::nullopt);
}

TEST_F(LinuxApplicationsTest, TellsWhichProcessesRunAnApplication)
{
    const QList<RunningApplication> vlc = m_applications->runningApplications(QStringLiteral("org.videolan.VLC"));
    ASSERT_EQ(vlc.size(), 1);
    EXPECT_EQ(vlc[0], (RunningApplication{101, QStringLiteral("org.videolan.VLC"), QStringLiteral("My VLC")}));
    // The entry's program name is longer than a command name can be, so its first 15 bytes are
    // what match: "elisa-music-pla".
    EXPECT_EQ(m_applications->runningApplication(202),
              (RunningApplication{202, QStringLiteral("kde-org.kde.elisa"), QStringLiteral("Elisa[31m")}));
    // Without a matching entry the process is still reported, with no identifier and its command
    // name as the name.
    EXPECT_EQ(m_applications->runningApplication(303), (RunningApplication{303, std::nullopt, QStringLiteral("bash")}));
    EXPECT_EQ(m_applications->runningApplication(404), std::nullopt);
    EXPECT_TRUE(m_applications->runningApplications(QStringLiteral("unknown")).isEmpty());
    EXPECT_FALSE(m_applications->activate(101));
}

TEST_F(LinuxApplicationsTest, OpeningSomethingThatIsNoApplicationAnswersWithItsErrorLater)
{
    // The outer optional tells whether the callback has run, the inner one carries the error it
    // was given.
    std::optional<std::optional<QString>> answer;
    m_applications->openApplication(m_root.filePath(QStringLiteral("system/link.desktop")),
                                    [&](std::optional<QString> error) { answer = error; });
    // The callback must not run inside openApplication() itself, even when the refusal could be
    // known at once.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(AppProcess::waitUntil([&] { return answer.has_value(); }, 10000));
    EXPECT_EQ(*answer, QStringLiteral("The application \"link.desktop\" is not an application."));
}

TEST_F(LinuxApplicationsTest, ApplicationsInstalledOrRemovedWhileWatchingAreSeenAndABurstIsReadOnce)
{
    // Asks for the list anew on each call, so it can serve as the condition of a wait.
    const auto named = [this](const char *identifier) {
        const QList<DesktopApplication> &installed = m_applications->installed();
        return std::any_of(installed.cbegin(), installed.cend(), [&](const DesktopApplication &application) {
            return application.identifier == QLatin1StringView(identifier);
        });
    };
    const auto entry = [](const QByteArray &name) -> QByteArray {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + name + "\nExec=" + name + "\n";
    };
    ASSERT_TRUE(named("org.videolan.VLC"));
    SystemClock clock;
    QtScheduler scheduler(clock);
    int changes = 0;
    QObject::connect(m_applications.get(), &LinuxApplications::installedChanged, [&changes] { ++changes; });
    m_applications->watchFolders(scheduler);
    // The first reads on the watch's own thread end.
    QTest::qWait(300);

    const QString user = m_root.filePath(QStringLiteral("user"));
    const QString system = m_root.filePath(QStringLiteral("system"));
    const struct
    {
        QString path;
        const char *identifier;
    } cases[] = {
        {user + QStringLiteral("/org.example.Mail.desktop"), "org.example.Mail"},
        // A folder made since, under one that is watched.
        {system + QStringLiteral("/games/chess.desktop"), "games-chess"},
        // A folder that did not exist at all when the watch started (a new user's own).
        {m_root.filePath(QStringLiteral("none/org.example.Late.desktop")), "org.example.Late"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        // The chess entry also creates its folder, and the Late entry creates the whole "none"
        // folder.
        writeEntryFile(c.path, entry(c.identifier));
        EXPECT_TRUE(AppProcess::waitUntil([&] { return named(c.identifier); }, 10000));
        EXPECT_EQ(m_applications->bundleIdentifierOfApplication(c.path), QString::fromLatin1(c.identifier));
    }

    // A package of many entries written one after another is read once or twice, not per file.
    QTest::qWait(int(ApplicationFolderWatch::QuietTime.count()) * 2);
    // Reset only after twice the quiet time, so that a late signal from the cases above is not
    // counted towards the burst.
    changes = 0;
    for (int i = 0; i < 60; ++i)
        writeEntryFile(system + QStringLiteral("/suite/tool%1.desktop").arg(i), entry("tool" + QByteArray::number(i)));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return named("suite-tool59"); }, 10000));
    // Leaves time for further signals after the last tool has appeared; without it, surplus reads
    // would escape the upper bound.
    QTest::qWait(int(ApplicationFolderWatch::QuietTime.count()) * 2);
    EXPECT_GE(changes, 1);
    // Sixty files may cause three signals at most, which leaves some room for a slow machine
    // splitting the burst.
    EXPECT_LE(changes, 3);

    // Removed: gone, and the entry the user folder hid shows again.
    ASSERT_TRUE(QFile::remove(user + QStringLiteral("/org.videolan.VLC.desktop")));
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            // The identifier stays valid throughout, so the change shows in the path, which moves
            // from the user folder to the system one. The null check covers a moment in which
            // neither entry is known.
            const auto path = m_applications->applicationPath(QStringLiteral("org.videolan.VLC"));
            return path && path->startsWith(system);
        },
        10000));
}
