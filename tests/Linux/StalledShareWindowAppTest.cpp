#include "PanelOnScreen.h"
#include "StoppableShare.h"
#include "StoppedShareDesktopAppTest.h"
#include "TestSupport/PrivateFiles.h"
#include "X11Desktop.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// The built program on the desktop host, on an X display of the test's own with a real window
// manager (openbox), while a share it uses stops answering: a folder mounted through FUSE (bindfs,
// without attribute caching) whose server is stopped (SIGSTOP), as an NFS, SMB or sshfs share is
// when its server goes away. The chosen calendar application's entry and a file of the tray lie on
// the share. What the user does with them by pointer, from the open panel's menus, or by a tool's
// command, holds up nothing: the control server answers right after, and a SIGTERM ends the
// program.

namespace {

const QString CalendarEntry = QStringLiteral("org.example.SharedCalendar");

// Generous bounds, only to tell a program held by the share from one that answers.
constexpr auto AnswerLimit = std::chrono::seconds(30);
constexpr int ExitLimitMs = 30000;

class StalledShareWindowAppTest : public StoppedShareDesktopAppTest
{
protected:
    void SetUp() override
    {
        StoppedShareDesktopAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;

        PrivateFiles::writeFile(m_folder + QStringLiteral("/report.txt"), "the report");
        PrivateFiles::writeFile(m_folder + QStringLiteral("/later.txt"), "later");
        // The calendar application leaves a mark when it starts.
        m_calendarStarted = m_root.filePath(QStringLiteral("calendar-started"));
        PrivateFiles::writeFile(m_folder + u'/' + CalendarEntry + QStringLiteral(".desktop"),
                                "[Desktop Entry]\nType=Application\nName=Shared Calendar\nExec=/usr/bin/touch "
                                    + QFile::encodeName(m_calendarStarted) + "\nCategories=Calendar;\n");
        // The user's applications folder holds a link to it, as a home on the share would.
        const QString applications = m_root.filePath(QStringLiteral("data/applications"));
        ASSERT_TRUE(QDir().mkpath(applications));
        ASSERT_TRUE(QFile::link(m_mount + u'/' + CalendarEntry + QStringLiteral(".desktop"),
                                applications + u'/' + CalendarEntry + QStringLiteral(".desktop")));
        ASSERT_NO_FATAL_FAILURE(noteOpens());
        ASSERT_TRUE(m_share->mount(m_folder, m_mount));
    }

    // /state answered after `what`: the answer itself is the event; how long it took is recorded
    // under `name`.
    ::testing::AssertionResult stateAnswers(const char *what, const std::string &name)
    {
        LoopbackClient client(m_session->port(), [] { QCoreApplication::processEvents(); });
        QElapsedTimer took;
        took.start();
        client.send("GET /state HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_session->port())
                    + "\r\nX-Tessaryn-Token: " + m_session->token().toLatin1() + "\r\n\r\n");
        client.halfClose();
        const LoopbackClient::Reply reply = LoopbackClient::parse(client.readReply(AnswerLimit));
        RecordProperty(name + "_state_ms", int(took.elapsed()));
        std::printf("/state after %s: %lld ms\n", what, static_cast<long long>(took.elapsed()));
        if (reply.status != 200)
            return ::testing::AssertionFailure() << "/state went unanswered for " << AnswerLimit.count() << " s after "
                                                 << what << " (status " << reply.status << ")";
        return ::testing::AssertionSuccess();
    }

    // The program ends on SIGTERM after `what`: its exit is the event; how long it took is recorded.
    ::testing::AssertionResult endsOnSigterm(const char *what, const std::string &name)
    {
        QElapsedTimer took;
        took.start();
        if (!m_session->process().sendSignal(SIGTERM))
            return ::testing::AssertionFailure() << "SIGTERM could not be sent after " << what;
        const bool ended = m_session->process().waitForFinished(ExitLimitMs);
        RecordProperty(name + "_quit_ms", int(took.elapsed()));
        std::printf("exit on SIGTERM after %s: %lld ms\n", what, static_cast<long long>(took.elapsed()));
        if (!ended)
            return ::testing::AssertionFailure()
                << "the program did not exit within " << ExitLimitMs / 1000 << " s of SIGTERM after " << what;
        if (m_session->process().exitStatus() != QProcess::NormalExit || m_session->process().exitCode() != 0)
            return ::testing::AssertionFailure()
                << "the program ended with " << m_session->process().exitCode() << " after " << what << ": "
                << m_session->process().standardError().toStdString();
        return ::testing::AssertionSuccess();
    }

    // The tray entry of that name once `accepted` holds for it; the last one seen otherwise.
    QJsonObject trayEntry(const QString &name, const std::function<bool(const QJsonObject &)> &accepted)
    {
        QJsonObject last;
        AppProcess::waitUntil([&] {
            for (const QJsonValue &file : m_session->state().value(QStringLiteral("files")).toArray()) {
                if (file.toObject().value(QStringLiteral("name")).toString() == name) {
                    last = file.toObject();
                    return accepted(last);
                }
            }
            return false;
        });
        return last;
    }
    static bool available(const QJsonObject &entry)
    {
        return entry.value(QStringLiteral("isAvailable")).toBool() && !entry.contains(QStringLiteral("pending"));
    }

    StoppableShare &share() { return *m_share; }

    QString m_calendarStarted;
};

} // namespace

TEST_F(StalledShareWindowAppTest, WhatTheUserDoesWithFilesOnAStoppedShareHoldsUpNeitherAnswersNorQuit)
{
    const QString report = m_mount + QStringLiteral("/report.txt");
    // A first run, while the share answers: the tray on with the shared file in it, the calendar
    // application on the share chosen.
    ASSERT_TRUE(startOnDisplay());
    run(QStringLiteral("preferences"),
        {{QStringLiteral("values"),
          QJsonObject{{QStringLiteral("enableFileTray"), true},
                      {QStringLiteral("hideWhenIdle"), false},
                      {QStringLiteral("reduceMotion"), true},
                      {QStringLiteral("preferredCalendarApp"), QString(CalendarEntry + QStringLiteral(".desktop"))}}}});
    run(QStringLiteral("files.add"), {{QStringLiteral("paths"), QJsonArray{report}}});
    ASSERT_TRUE(endsOnSigterm("the first run", "first_run"));

    enum class Action { openCalendarApp, openTrayFile, showTrayFileInFolder, addSharedFile, addLocalFile };
    const struct
    {
        Action action;
        const char *what;
        const char *name;
    } cases[] = {
        {Action::openCalendarApp, "a click on \"Open calendar app\"", "open_calendar_app"},
        {Action::openTrayFile, "a click on the tray's \"Open\"", "tray_open"},
        {Action::showTrayFileInFolder, "a click on the tray's \"Show in Folder\"", "tray_show_in_folder"},
        {Action::addSharedFile, "files.add of a file on the share", "add_shared"},
        {Action::addLocalFile, "files.add of a local file and a hand-off while a shared file waits", "add_local"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each run starts while the share answers, as the user's session did, and the share
        // stops under it.
        ASSERT_TRUE(share().resume());
        ASSERT_TRUE(startOnDisplay());
        ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->client(PanelOnScreen::panelTitle()).has_value(); }))
            << "the panel never showed";
        // The tray's file is there to act on.
        const QJsonObject restored = trayEntry(QStringLiteral("report.txt"), &available);
        ASSERT_TRUE(available(restored)) << QJsonDocument(restored).toJson().toStdString();
        std::unique_ptr<LoopbackClient> waiting;

        switch (c.action) {
        case Action::openCalendarApp: {
            const QRect open = m_screen->openOn(QStringLiteral("calendar"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the calendar";
            const std::optional<QPoint> button = m_screen->calendarMenuButton(open);
            ASSERT_TRUE(button);
            // While the share answers, the entry starts the chosen application: the one the
            // user chose in an earlier run is the one in force.
            QFile::remove(m_calendarStarted);
            ASSERT_TRUE(m_screen->chooseFromMenu(*button, 1, QStringLiteral("Open calendar app")));
            ASSERT_TRUE(AppProcess::waitUntil([&] { return QFile::exists(m_calendarStarted); }))
                << "the chosen calendar application did not start";
            QFile::remove(m_calendarStarted);
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            // The click on the entry left the pointer below the panel, which closes once its
            // hover delay has run out: on a slow machine, before the share has stopped.
            ASSERT_EQ(m_screen->openOn(QStringLiteral("calendar")), open)
                << "the panel did not open on the calendar again";
            ASSERT_TRUE(m_screen->chooseFromMenu(*button, 1, QStringLiteral("Open calendar app")));
            break;
        }
        case Action::openTrayFile:
        case Action::showTrayFileInFolder: {
            const QRect open = m_screen->openOn(QStringLiteral("files"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the tray";
            std::string seen;
            const std::optional<QRect> row = m_screen->find(QStringLiteral("report.txt"), open, &seen);
            ASSERT_TRUE(row) << "the tray showed no report.txt; the screen read: " << seen;
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            ASSERT_TRUE(m_screen->chooseFromMenu(row->center(), 3,
                                                 c.action == Action::openTrayFile ? QStringLiteral("Open")
                                                                                  : QStringLiteral("Show in Folder")));
            break;
        }
        case Action::addSharedFile:
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            waiting = sendCommand(
                QStringLiteral("files.add"),
                {{QStringLiteral("paths"), QJsonArray{QString(m_mount + QStringLiteral("/later.txt"))}}});
            break;
        case Action::addLocalFile: {
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            waiting = sendCommand(
                QStringLiteral("files.add"),
                {{QStringLiteral("paths"), QJsonArray{QString(m_mount + QStringLiteral("/later.txt"))}}});
            const QString local = m_root.filePath(QStringLiteral("local.txt"));
            PrivateFiles::writeFile(local, "local");
            const LoopbackClient::Reply added = m_session->command(QStringLiteral("files.add"),
                                                                   {{QStringLiteral("paths"), QJsonArray{local}}});
            EXPECT_EQ(added.status, 200) << added.describe();
            const QString handed = m_root.filePath(QStringLiteral("handed.txt"));
            PrivateFiles::writeFile(handed, "handed over");
            AppProcess second(m_root.path());
            second.environment() = m_session->process().environment();
            EXPECT_TRUE(second.run({handed}, 30000)) << "the hand-off did not end";
            EXPECT_EQ(second.exitCode(), 0) << second.standardError().toStdString();
            // Both show in the tray, and the tray says what it waits for.
            for (const QString &name : {QStringLiteral("local.txt"), QStringLiteral("handed.txt")}) {
                const QJsonObject entry = trayEntry(name, &available);
                EXPECT_TRUE(available(entry)) << QJsonDocument(entry).toJson().toStdString();
            }
            const QRect open = m_screen->openOn(QStringLiteral("files"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the tray";
            std::string seen;
            EXPECT_TRUE(m_screen->find(QStringLiteral("Waiting for"), open, &seen, PanelOnScreen::Brightened::yes))
                << "the tray did not say what it waits for; the screen read: " << seen;
            break;
        }
        }

        EXPECT_TRUE(stateAnswers(c.what, c.name));
        EXPECT_TRUE(endsOnSigterm(c.what, c.name));
        EXPECT_FALSE(share().wokenByWatchdog()) << "the share was woken before the program ended";
    }
}
