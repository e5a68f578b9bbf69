#include "ScreenText.h"
#include "StoppableShare.h"
#include "StoppedShareAppTest.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "TestSupport/PrivateFiles.h"
#include "X11Desktop.h"
#include "X11TestDesktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <algorithm>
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

const QString SharePanelTitle = QStringLiteral("Tessaryn");
const QString CalendarEntry = QStringLiteral("org.example.SharedCalendar");

// Generous bounds, only to tell a program held by the share from one that answers.
constexpr auto AnswerLimit = std::chrono::seconds(30);
constexpr int ExitLimitMs = 30000;

class StalledShareWindowAppTest : public StoppedShareAppTest
{
protected:
    void SetUp() override
    {
        StoppedShareAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TESSARYN_NEED_X11_DESKTOP();
        TESSARYN_NEED_PEER_PROGRAM(ScreenText::available(), "Tesseract");
        ASSERT_TRUE(X11TestDesktop::start(m_server, m_windowManager, m_desktop, QStringLiteral("1280x800x24"), m_seen));
        m_seen.watchProgram(
            [this] { return m_session && m_session->process().isRunning() ? m_session.get() : nullptr; },
            {QStringLiteral("expanded"), QStringLiteral("tab"), QStringLiteral("files"), QStringLiteral("errors")});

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
        // The desktop's opener only notes what it was given.
        const QString bin = m_root.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        m_opened = m_root.filePath(QStringLiteral("opened"));
        PrivateFiles::writeFile(bin + QStringLiteral("/xdg-open"),
                                "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(m_opened) + "'\n");
        ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/xdg-open"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_path = bin + u':' + QProcessEnvironment::systemEnvironment().value(QStringLiteral("PATH"));
        ASSERT_TRUE(m_share->mount(m_folder, m_mount));
    }

    ::testing::AssertionResult startOnDisplay()
    {
        return startOnDesktopHost({}, {}, [this](QProcessEnvironment &environment) {
            environment.insert(QStringLiteral("DISPLAY"), m_server.display());
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("PATH"), m_path);
        });
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const LoopbackClient::Reply reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }

    // A command sent without waiting for its answer, which the client keeps open.
    std::unique_ptr<LoopbackClient> sendCommand(const QString &action, const QJsonObject &parameters)
    {
        QJsonObject body = parameters;
        body.insert(QStringLiteral("action"), action);
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        auto client = std::make_unique<LoopbackClient>(m_session->port(), [] { QCoreApplication::processEvents(); });
        EXPECT_TRUE(client->send("POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_session->port())
                                 + "\r\nX-Tessaryn-Token: " + m_session->token().toLatin1()
                                 + "\r\nContent-Type: application/json\r\nContent-Length: "
                                 + QByteArray::number(bytes.size()) + "\r\n\r\n" + bytes));
        return client;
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

    // The panel opened on `tab`, the pointer resting on it; its place once it rests, in root
    // coordinates, or empty when it did not open.
    QRect openPanelOn(const QString &tab)
    {
        run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), tab}});
        run(QStringLiteral("expand"));
        QRect open;
        AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            if (!state.value(QStringLiteral("expanded")).toBool()
                || state.value(QStringLiteral("visibleTab")).toString() != tab)
                return false;
            const std::optional<X11Desktop::Window> panel = m_desktop->client(SharePanelTitle);
            if (!panel)
                return false;
            for (const QJsonValue &value : state.value(QStringLiteral("nativeWindows")).toArray()) {
                const QJsonObject window = value.toObject();
                const QRect frame(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                                  window.value(QStringLiteral("width")).toInt(),
                                  window.value(QStringLiteral("height")).toInt());
                if (window.value(QStringLiteral("title")).toString() == SharePanelTitle
                    && m_desktop->shownGeometry(*panel) == frame && frame.height() > 150) {
                    open = frame;
                    return true;
                }
            }
            return false;
        });
        if (!open.isEmpty())
            m_desktop->movePointer(open.center());
        return open;
    }

    // The words shown inside `area` once it has been drawn: read, on their own, until `phrase`
    // shows there. Small grey text (a hint under the tray's rows) is read from the area
    // brightened. When it never shows, `seen` says what was read last and where that grab is kept.
    enum class Brightened { no, yes };
    std::optional<QRect> findOnScreen(const QString &phrase, const QRect &area, std::string *seen,
                                      Brightened brightened = Brightened::no)
    {
        std::optional<QRect> found;
        QImage shot;
        AppProcess::waitUntil([&] {
            shot = m_desktop->screenshot();
            if (brightened == Brightened::yes) {
                shot = shot.convertToFormat(QImage::Format_Grayscale8);
                for (int y = area.top(); y <= area.bottom() && y < shot.height(); ++y) {
                    uchar *line = shot.scanLine(y);
                    for (int x = std::max(0, area.left()); x <= area.right() && x < shot.width(); ++x)
                        line[x] = uchar(std::min(255, line[x] * 3));
                }
            }
            const ScreenText reading = ScreenText::read(shot, area, brightened == Brightened::no);
            found = reading.find(phrase, area);
            *seen = reading.lines().join(QStringLiteral(" | ")).toStdString();
            return found.has_value();
        });
        if (!found)
            *seen += " (that screen is kept as " + keepGrab(shot, phrase) + ')';
        return found;
    }

    // Keeps `shot` past the test, beside its other output, for a failure to show; its path.
    static std::string keepGrab(const QImage &shot, const QString &what)
    {
        QString name = QStringLiteral("StalledShareWindowAppTest-") + what + QStringLiteral(".png");
        for (QChar &c : name) {
            if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
                c = u'_';
        }
        const QString path = QDir::current().absoluteFilePath(name);
        return shot.save(path) ? path.toStdString() : std::string("nowhere: it could not be saved");
    }

    // Clicks `at` with `button` and waits for the menu it opens: a window of its own over the
    // screen. That window and its place, none when none showed.
    std::optional<std::pair<X11Desktop::Window, QRect>> clickForMenu(QPoint at, int button)
    {
        const QList<X11Desktop::Window> before = m_desktop->mappedChildren(m_desktop->root());
        m_desktop->click(at, button);
        std::optional<std::pair<X11Desktop::Window, QRect>> menu;
        AppProcess::waitUntil([&] {
            for (const X11Desktop::Window window : m_desktop->mappedChildren(m_desktop->root())) {
                const QRect area = m_desktop->geometry(window) & m_desktop->screen();
                if (!before.contains(window) && area.height() > 40 && area.width() > 40)
                    menu = std::pair(window, area);
            }
            return menu.has_value();
        });
        return menu;
    }

    // Opens the menu at `at` and clicks its entry `title`, as the user does: the entry lights up
    // under the pointer, and the click closes the menu.
    ::testing::AssertionResult chooseFromMenu(QPoint at, int button, const QString &title)
    {
        const auto opened = clickForMenu(at, button);
        if (!opened)
            return ::testing::AssertionFailure() << "no menu opened at " << at.x() << ", " << at.y();
        const X11Desktop::Window window = opened->first;
        const QRect menu = opened->second;
        // The pointer just off the menu, at its corner nearest the click (on what opened it), so
        // that no entry is lit while they are read.
        m_desktop->movePointer(QPoint(at.x() <= menu.center().x() ? menu.left() - 6 : menu.right() + 6,
                                      at.y() <= menu.center().y() ? menu.top() - 6 : menu.bottom() + 6));
        std::string seen;
        const std::optional<QRect> entry = findOnScreen(title, menu, &seen);
        if (!entry)
            return ::testing::AssertionFailure()
                << "the menu never showed \"" << title.toStdString() << "\"; it read: " << seen;
        const QRect row(menu.left(), entry->top(), menu.width(), entry->height());
        const QImage unlit = m_desktop->screenshot().copy(row);
        m_desktop->movePointer(entry->center());
        if (!AppProcess::waitUntil([&] { return m_desktop->screenshot().copy(row) != unlit; }))
            return ::testing::AssertionFailure()
                << "\"" << title.toStdString() << "\" did not light up under the pointer (that screen is kept as "
                << keepGrab(m_desktop->screenshot(), title) << ')';
        m_desktop->click(entry->center());
        if (!AppProcess::waitUntil([&] { return !m_desktop->mappedChildren(m_desktop->root()).contains(window); }))
            return ::testing::AssertionFailure()
                << "the menu stayed open after a click on \"" << title.toStdString() << "\" (that screen is kept as "
                << keepGrab(m_desktop->screenshot(), title) << ')';
        return ::testing::AssertionSuccess();
    }

    // The calendar's menu button: at the right end of the month column (168 pixels wide, from
    // the month's title), below its grid, where the column draws nothing else: the lowest lit
    // pixels of the column's right end within the calendar (165 pixels high, from the title's row).
    std::optional<QPoint> calendarMenuButton(const QRect &open)
    {
        const QDate today = QDate::currentDate();
        const QString month = QLocale::c().standaloneMonthName(today.month()) + u' ' + QString::number(today.year());
        std::string seen;
        const std::optional<QRect> title = findOnScreen(month, open, &seen);
        if (!title) {
            ADD_FAILURE() << "the calendar showed no \"" << month.toStdString() << "\"; the screen read: " << seen;
            return std::nullopt;
        }
        const QImage shot = m_desktop->screenshot();
        const int right = std::min(title->left() + 167, open.right() - 1);
        for (int y = std::min(title->top() + 165, open.bottom()); y > title->bottom() + 20; --y) {
            for (int x = right - 15; x <= right; ++x) {
                if (qGray(shot.pixel(x, y)) > 100)
                    return QPoint(right - 7, y - 5);
            }
        }
        ADD_FAILURE() << "no menu button at the month column's end";
        return std::nullopt;
    }

    StoppableShare &share() { return *m_share; }

    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    QString m_calendarStarted;
    QString m_opened;
    QString m_path;
    SeenOnFailure m_seen;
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
        ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->client(SharePanelTitle).has_value(); }))
            << "the panel never showed";
        // The tray's file is there to act on.
        const QJsonObject restored = trayEntry(QStringLiteral("report.txt"), &available);
        ASSERT_TRUE(available(restored)) << QJsonDocument(restored).toJson().toStdString();
        std::unique_ptr<LoopbackClient> waiting;

        switch (c.action) {
        case Action::openCalendarApp: {
            const QRect open = openPanelOn(QStringLiteral("calendar"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the calendar";
            const std::optional<QPoint> button = calendarMenuButton(open);
            ASSERT_TRUE(button);
            // While the share answers, the entry starts the chosen application: the one the
            // user chose in an earlier run is the one in force.
            QFile::remove(m_calendarStarted);
            ASSERT_TRUE(chooseFromMenu(*button, 1, QStringLiteral("Open calendar app")));
            ASSERT_TRUE(AppProcess::waitUntil([&] { return QFile::exists(m_calendarStarted); }))
                << "the chosen calendar application did not start";
            QFile::remove(m_calendarStarted);
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            // The click on the entry left the pointer below the panel, which closes once its
            // hover delay has run out: on a slow machine, before the share has stopped.
            ASSERT_EQ(openPanelOn(QStringLiteral("calendar")), open) << "the panel did not open on the calendar again";
            ASSERT_TRUE(chooseFromMenu(*button, 1, QStringLiteral("Open calendar app")));
            break;
        }
        case Action::openTrayFile:
        case Action::showTrayFileInFolder: {
            const QRect open = openPanelOn(QStringLiteral("files"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the tray";
            std::string seen;
            const std::optional<QRect> row = findOnScreen(QStringLiteral("report.txt"), open, &seen);
            ASSERT_TRUE(row) << "the tray showed no report.txt; the screen read: " << seen;
            ASSERT_TRUE(share().stop(std::chrono::minutes(5)));
            ASSERT_TRUE(chooseFromMenu(row->center(), 3,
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
            const QRect open = openPanelOn(QStringLiteral("files"));
            ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the tray";
            std::string seen;
            EXPECT_TRUE(findOnScreen(QStringLiteral("Waiting for"), open, &seen, Brightened::yes))
                << "the tray did not say what it waits for; the screen read: " << seen;
            break;
        }
        }

        EXPECT_TRUE(stateAnswers(c.what, c.name));
        EXPECT_TRUE(endsOnSigterm(c.what, c.name));
        EXPECT_FALSE(share().wokenByWatchdog()) << "the share was woken before the program ended";
    }
}
