#include "PanelOnScreen.h"
#include "StoppedShareDesktopAppTest.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

// "Open calendar app" clicked in the open panel on an X display with a window manager, while a
// share that some of the user's application entries lead into is stopped (a bindfs mount whose
// server got SIGSTOP): the chosen calendar application on a local folder starts however many
// entries wait on the share, before and after it answers; a system entry is offered while the
// user's entry of the same name waits; and a calendar application whose own entry waits on the
// share is launched once however often it is asked, the panel saying what it waits for.

namespace {

const QString LocalCalendar = QStringLiteral("org.example.LocalCalendar");
const QString Duplicate = QStringLiteral("org.example.Duplicate");
const QString SharedCalendar = QStringLiteral("org.example.SharedCalendar");
const QString DefaultCalendar = QStringLiteral("org.example.DefaultCalendar");
constexpr int SharedEntries = 6;

class StoppedShareCalendarAppTest : public StoppedShareDesktopAppTest
{
protected:
    void SetUp() override
    {
        StoppedShareDesktopAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_launches = m_root.filePath(QStringLiteral("launches"));

        // The user's folder: links into the share, listed before the system folder.
        const QString user = m_root.filePath(QStringLiteral("data/applications"));
        const QString system = m_root.filePath(QStringLiteral("system/applications"));
        ASSERT_TRUE(QDir().mkpath(user));
        ASSERT_TRUE(QDir().mkpath(system));
        for (int i = 1; i <= SharedEntries; ++i) {
            const QString name = QStringLiteral("org.example.Shared%1").arg(i);
            writeEntry(m_folder + u'/' + name + QStringLiteral(".desktop"), QStringLiteral("Shared %1").arg(i), name);
            ASSERT_TRUE(QFile::link(m_mount + u'/' + name + QStringLiteral(".desktop"),
                                    user + u'/' + name + QStringLiteral(".desktop")));
        }
        // The same identifier in both folders: the user's on the share.
        writeEntry(m_folder + QStringLiteral("/duplicate.desktop"), QStringLiteral("User Duplicate"),
                   QStringLiteral("user-duplicate"));
        ASSERT_TRUE(QFile::link(m_mount + QStringLiteral("/duplicate.desktop"),
                                user + u'/' + Duplicate + QStringLiteral(".desktop")));
        writeEntry(system + u'/' + Duplicate + QStringLiteral(".desktop"), QStringLiteral("System Duplicate"),
                   QStringLiteral("system-duplicate"));
        // A calendar application whose own entry lies on the share.
        writeEntry(m_folder + u'/' + SharedCalendar + QStringLiteral(".desktop"), QStringLiteral("Shared Calendar"),
                   QStringLiteral("shared-calendar"));
        ASSERT_TRUE(QFile::link(m_mount + u'/' + SharedCalendar + QStringLiteral(".desktop"),
                                user + u'/' + SharedCalendar + QStringLiteral(".desktop")));
        // The chosen one, local, and the desktop's default, which must not stand in for it.
        writeEntry(system + u'/' + LocalCalendar + QStringLiteral(".desktop"), QStringLiteral("Local Calendar"),
                   QStringLiteral("local-calendar"));
        writeEntry(system + u'/' + DefaultCalendar + QStringLiteral(".desktop"), QStringLiteral("Default Calendar"),
                   QStringLiteral("default-calendar"));
        ASSERT_TRUE(QDir().mkpath(m_root.filePath(QStringLiteral("config"))));
        PrivateFiles::writeFile(m_root.filePath(QStringLiteral("config/mimeapps.list")),
                                "[Default Applications]\ntext/calendar=" + DefaultCalendar.toUtf8() + ".desktop\n");
        ASSERT_TRUE(m_share->mount(m_folder, m_mount));
    }

    // An entry whose program notes `mark` in the launches file when it starts.
    void writeEntry(const QString &path, const QString &name, const QString &mark)
    {
        PrivateFiles::writeFile(path,
                                "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=/bin/sh -c \"echo "
                                    + mark.toUtf8() + " >> '" + QFile::encodeName(m_launches)
                                    + "'\"\nCategories=Calendar;\n");
    }

    QStringList launches() const
    {
        return QString::fromUtf8(PrivateFiles::readFile(m_launches)).split(u'\n', Qt::SkipEmptyParts);
    }

    ::testing::AssertionResult startOnDisplay()
    {
        return StoppedShareDesktopAppTest::startOnDisplay([this](QProcessEnvironment &environment) {
            environment.insert(QStringLiteral("XDG_DATA_DIRS"), m_root.filePath(QStringLiteral("system")));
        });
    }

    void choose(const QString &application)
    {
        const LoopbackClient::Reply reply = m_session->command(
            QStringLiteral("preferences"),
            {{QStringLiteral("values"),
              QJsonObject{
                  {QStringLiteral("hideWhenIdle"), false},
                  {QStringLiteral("reduceMotion"), true},
                  {QStringLiteral("preferredCalendarApp"), QString(application + QStringLiteral(".desktop"))}}}});
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
    }

    // The host's word on its read of the application folders, once `accepted` holds for it.
    QString applicationsRead(const std::function<bool(const QString &)> &accepted)
    {
        QString detail;
        AppProcess::waitUntil([&] {
            detail = service(QStringLiteral("applications")).value(QStringLiteral("detail")).toString();
            return accepted(detail);
        });
        return detail;
    }

    // Clicks "Open calendar app" in the calendar's menu of the open panel.
    ::testing::AssertionResult clickOpenCalendarApp()
    {
        const QRect open = m_screen->openOn(QStringLiteral("calendar"));
        if (open.isEmpty())
            return ::testing::AssertionFailure() << "the panel did not open on the calendar";
        m_open = open;
        const std::optional<QPoint> button = m_screen->calendarMenuButton(open);
        if (!button)
            return ::testing::AssertionFailure() << "no calendar menu button";
        return m_screen->chooseFromMenu(*button, 1, QStringLiteral("Open calendar app"));
    }

    // After a click: waits until `mark` is among the launches `times` times; how long that took is
    // printed.
    ::testing::AssertionResult launched(const QString &mark, const char *when, qsizetype times = 1)
    {
        QElapsedTimer took;
        took.start();
        QStringList seen;
        const bool started = AppProcess::waitUntil([&] {
            seen = launches();
            return seen.count(mark) >= times;
        });
        std::printf("%s started %s %lld ms after the click\n", mark.toUtf8().constData(), when,
                    static_cast<long long>(took.elapsed()));
        if (!started)
            return ::testing::AssertionFailure()
                << mark.toStdString() << " did not start " << when << "; launched: " << seen.join(u' ').toStdString()
                << "; errors: "
                << m_session->state().value(QStringLiteral("errors")).toVariant().toString().toStdString();
        return ::testing::AssertionSuccess();
    }

    QString m_launches;
    QRect m_open;
};

} // namespace

TEST_F(StoppedShareCalendarAppTest, TheChosenCalendarOnALocalFolderStartsAndASystemEntryIsOfferedWhileTheShareStops)
{
    ASSERT_TRUE(m_share->stop(std::chrono::minutes(5)));
    ASSERT_TRUE(startOnDisplay());
    choose(LocalCalendar);
    // The read of the folders has ended (the shared entries waiting): the choice is in force.
    const QString waiting = applicationsRead([](const QString &detail) { return detail.contains(u"offered"); });
    std::printf("applications while the share is stopped: %s\n", waiting.toUtf8().constData());

    ASSERT_TRUE(clickOpenCalendarApp());
    EXPECT_TRUE(launched(QStringLiteral("local-calendar"), "while the share is stopped"));
    // The system entry of an identifier whose user entry waits is offered, and launches.
    choose(Duplicate);
    ASSERT_TRUE(clickOpenCalendarApp());
    EXPECT_TRUE(launched(QStringLiteral("system-duplicate"), "while the user's entry waits"));
    EXPECT_FALSE(m_share->wokenByWatchdog());

    // The share answers: its entries join without a change to the folders, the user's entry
    // takes its identifier back, and the chosen local one still starts.
    ASSERT_TRUE(m_share->resume());
    const QString answered = applicationsRead(
        [](const QString &detail) { return detail.endsWith(u" 0 not answering"); });
    EXPECT_TRUE(answered.endsWith(QStringLiteral(" 0 not answering"))) << answered.toStdString();
    ASSERT_TRUE(clickOpenCalendarApp());
    EXPECT_TRUE(launched(QStringLiteral("user-duplicate"), "once the share answers"));
    choose(LocalCalendar);
    ASSERT_TRUE(clickOpenCalendarApp());
    EXPECT_TRUE(launched(QStringLiteral("local-calendar"), "once the share answers", 2));
    // Never the desktop's default in place of the chosen one.
    const QStringList all = launches();
    EXPECT_FALSE(all.contains(QStringLiteral("default-calendar"))) << all.join(u' ').toStdString();
    EXPECT_EQ(all.count(QStringLiteral("local-calendar")), 2) << all.join(u' ').toStdString();
}

TEST_F(StoppedShareCalendarAppTest, ClicksWhileTheCalendarsEntryWaitsLaunchItOnceAndThePanelSaysItWaits)
{
    // Chosen while the share answers, as a user's session had it before the server went away.
    ASSERT_TRUE(startOnDisplay());
    choose(SharedCalendar);
    applicationsRead([](const QString &detail) { return detail.endsWith(u" 0 not answering"); });
    ASSERT_TRUE(m_share->stop(std::chrono::minutes(5)));

    for (int click = 1; click <= 3; ++click) {
        SCOPED_TRACE(click);
        ASSERT_TRUE(clickOpenCalendarApp());
    }
    // The panel says what it waits for, where it was asked.
    m_open = m_screen->openOn(QStringLiteral("calendar"));
    ASSERT_FALSE(m_open.isEmpty()) << "the panel did not open on the calendar";
    std::string seen;
    const std::optional<QRect> notice = m_screen->find(QStringLiteral("Waiting for mount"), m_open, &seen,
                                                       PanelOnScreen::Brightened::yes);
    EXPECT_TRUE(notice) << "the panel did not say it waits; the screen read: " << seen;
    EXPECT_TRUE(launches().isEmpty()) << launches().join(u' ').toStdString();

    // The share answers: one launch for the three clicks, and the notice goes.
    ASSERT_TRUE(m_share->resume());
    EXPECT_TRUE(launched(QStringLiteral("shared-calendar"), "once the share answers"));
    m_open = m_screen->openOn(QStringLiteral("calendar"));
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return !m_screen->read(m_open, PanelOnScreen::Brightened::yes).find(QStringLiteral("Waiting for"), m_open);
    })) << "the notice stayed";
    // A click now is a launch of its own: once it is in, the three before it made one.
    ASSERT_TRUE(clickOpenCalendarApp());
    QStringList all;
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        all = launches();
        return all.size() >= 2;
    }));
    EXPECT_EQ(all, (QStringList{QStringLiteral("shared-calendar"), QStringLiteral("shared-calendar")}));
    EXPECT_FALSE(m_share->wokenByWatchdog());
}
