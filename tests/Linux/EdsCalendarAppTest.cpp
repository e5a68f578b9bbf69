#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/Network/HttpStubServer.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QTimeZone>
#include <QtDBus/QDBusConnectionInterface>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// The built program on the desktop host against a real evolution-data-server (its source registry
// and calendar factory on a private session bus, with a local calendar of generated events),
// checked from outside through its control server.

namespace {

// Far above what a loaded machine takes to answer, and below the five seconds a connect to a
// stalled backend would hold the program's thread.
constexpr qint64 AnswerBoundMs = 4500;
// Far above a loaded quit, far below the bus's and the reader's waits (25 s, 35 s) that a quit
// held up by them would last.
constexpr qint64 QuitBoundMs = 10000;

QString edsDaemon(const QString &name)
{
    for (const QString &folder :
         {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/libexec/evolution-data-server")}) {
        if (QFile::exists(folder + u'/' + name))
            return folder + u'/' + name;
    }
    return {};
}

QString icalUtc(const QDateTime &moment) { return moment.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")); }

QString vevent(const QString &uid, const QString &summary, const QString &times, const QString &extra = {})
{
    return QStringLiteral("BEGIN:VEVENT\r\nUID:%1\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:%2\r\n%3\r\n%4END:VEVENT\r\n")
        .arg(uid, summary, times, extra);
}

QString timed(const QDateTime &start, const QDateTime &end)
{
    return QStringLiteral("DTSTART:") + icalUtc(start) + QStringLiteral("\r\nDTEND:") + icalUtc(end);
}

class EdsCalendarAppTest : public DesktopHostAppTest
{
protected:
    void SetUp() override
    {
        DesktopHostAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (edsDaemon(QStringLiteral("evolution-source-registry")).isEmpty())
            FAIL() << "evolution-data-server is not installed (scripts/install-deps)";
        // The program's home and data beside the daemons' folders, not among them.
        m_sessionRoot = m_root.filePath(QStringLiteral("app"));
        m_bus = m_peers->startBus();
        ASSERT_NE(m_bus, nullptr);
        for (const char *folder : {"config", "data", "cache", "runtime", "home"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void TearDown() override
    {
        m_session.reset();
        for (qint64 group : m_groups)
            endGroup(group);
        for (const std::unique_ptr<QProcess> &daemon : m_daemons)
            daemon->waitForFinished(10000);
        m_daemons.clear();
        DesktopHostAppTest::TearDown();
    }

    // Every process of a daemon's group goes: the factory's backends run as its children.
    static void endGroup(qint64 group) { ::kill(-pid_t(group), SIGKILL); }

    QProcessEnvironment edsEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("HOME"), m_root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("GIO_USE_VFS"), QStringLiteral("local"));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        return environment;
    }

    // Another program adds an event to the Work calendar through the calendar factory, as a
    // calendar application would; false, a failure reported, when it could not.
    bool addElsewhere(const QString &event)
    {
        QProcess add;
        add.setProcessEnvironment(edsEnvironment());
        add.start(QStringLiteral(TESSARYN_EDS_ADD_EVENT), {QStringLiteral("work-calendar"), event});
        if (!add.waitForFinished(60000) || add.exitCode() != 0) {
            ADD_FAILURE() << "the event was not added: " << add.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    // A local calendar holding `events` (VEVENT texts), "Work" unless named otherwise.
    void writeCalendar(const QString &events, const QString &uid = QStringLiteral("work-calendar"),
                       const QString &name = QStringLiteral("Work"))
    {
        const QString sources = m_root.filePath(QStringLiteral("config/evolution/sources"));
        ASSERT_TRUE(QDir().mkpath(sources));
        QFile source(sources + u'/' + uid + QStringLiteral(".source"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write(("[Data Source]\nDisplayName=" + name
                      + "\nEnabled=true\nParent=local-stub\n\n"
                        "[Calendar]\nBackendName=local\nColor=#3366cc\nSelected=true\n")
                         .toUtf8());
        source.close();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(calendarFile(uid)).path()));
        QFile ics(calendarFile(uid));
        ASSERT_TRUE(ics.open(QIODevice::WriteOnly));
        ics.write(
            ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Tests//EN\r\n" + events + "END:VCALENDAR\r\n").toUtf8());
    }

    QString calendarFile(const QString &uid = QStringLiteral("work-calendar")) const
    {
        return m_root.filePath(QStringLiteral("data/evolution/calendar/") + uid + QStringLiteral("/calendar.ics"));
    }

    // An event that repeats every second from an hour ago, without end.
    static QString everySecond()
    {
        return vevent(
            QStringLiteral("runaway"), QStringLiteral("Every second"),
            timed(QDateTime::currentDateTimeUtc().addSecs(-3600), QDateTime::currentDateTimeUtc().addSecs(-3599)),
            QStringLiteral("RRULE:FREQ=SECONDLY\r\n"));
    }

    QStringList notices()
    {
        QStringList notices;
        for (const QJsonValue &notice : m_session->state().value(QStringLiteral("notices")).toArray())
            notices.append(notice.toString());
        return notices;
    }

    LoopbackClient::Reply choose(const QString &calendar, bool excluded)
    {
        return m_session->command(QStringLiteral("calendar.exclude"),
                                  {{QStringLiteral("id"), calendar}, {QStringLiteral("excluded"), excluded}});
    }

    // Starts a daemon in a process group of its own and waits for its name on the bus.
    QProcess *startDaemon(const QString &program, const QString &busName)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(edsEnvironment());
        process->setChildProcessModifier([] { ::setpgid(0, 0); });
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(edsDaemon(program), {});
        if (!process->waitForStarted(10000))
            return nullptr;
        m_groups.push_back(process->processId());
        const QDBusConnection bus = QDBusConnection::connectToBus(m_bus->address,
                                                                  QStringLiteral("eds-test-") + busName);
        const bool named = AppProcess::waitUntil([&] { return bus.interface()->isServiceRegistered(busName).value(); },
                                                 30000);
        QDBusConnection::disconnectFromBus(QStringLiteral("eds-test-") + busName);
        m_daemons.push_back(std::move(process));
        return named ? m_daemons.back().get() : nullptr;
    }

    void startEds()
    {
        ASSERT_NE(startDaemon(QStringLiteral("evolution-source-registry"),
                              QStringLiteral("org.gnome.evolution.dataserver.Sources5")),
                  nullptr);
        m_factory = startDaemon(QStringLiteral("evolution-calendar-factory"),
                                QStringLiteral("org.gnome.evolution.dataserver.Calendar8"));
        ASSERT_NE(m_factory, nullptr);
    }

    // `files` are written into the data directory first.
    void startApp(const QList<QPair<QString, QString>> &variables = {}, const SavedFiles &files = {})
    {
        ASSERT_TRUE(startOnDesktopHost({m_bus->address}, files, [&](QProcessEnvironment &environment) {
            for (const auto &[name, value] : variables)
                environment.insert(name, value);
        }));
    }

    QStringList titles()
    {
        QStringList titles;
        for (const QJsonValue &event : m_session->state().value(QStringLiteral("events")).toArray())
            titles.append(event.toObject().value(QStringLiteral("title")).toString());
        return titles;
    }
    // The program's state; without an answer, whether it still runs and the end of what it said.
    std::string dump()
    {
        const QJsonObject state = m_session->state();
        if (!state.isEmpty())
            return QJsonDocument(state).toJson().toStdString();
        AppProcess &program = m_session->process();
        const std::string running = program.isRunning()
            ? std::string("running")
            : "not running, exit code " + std::to_string(program.exitCode());
        return "no answer to /state (" + running + "); its standard error ends:\n"
            + program.standardError().right(4000).toStdString();
    }

    // The starts of the shown occurrences of `title`, earliest first.
    QList<QDateTime> starts(const QString &title)
    {
        QList<QDateTime> starts;
        for (const QJsonValue &value : m_session->state().value(QStringLiteral("events")).toArray()) {
            const QJsonObject event = value.toObject();
            if (event.value(QStringLiteral("title")).toString() == title)
                starts.append(QDateTime::fromString(event.value(QStringLiteral("start")).toString(), Qt::ISODate));
        }
        std::sort(starts.begin(), starts.end());
        return starts;
    }

    // Clock ticks of processor time the calendar reader's threads have used so far; 0 before they run.
    qint64 readerTicks()
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(m_session->process().pid());
        qint64 total = 0;
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks + u'/' + task + QStringLiteral("/comm"));
            if (!name.open(QIODevice::ReadOnly))
                continue;
            // The reader and the jobs that read each calendar for it.
            const QByteArray thread = name.readAll().trimmed();
            if (thread == "calendar-reader" || thread == "calendar-read")
                total += std::max<qint64>(0, ticks(tasks + u'/' + task + QStringLiteral("/stat")));
        }
        return total;
    }

    // Whether the reader's threads, once seen at work after `before` (their ticks then), stop using
    // the processor (no tick in half a second) within a minute: a read ends or settles into waiting
    // on the store far sooner on a loaded machine, while a thread stepping through a rule for ever
    // never rests. A read too short to be seen counts as done once a few seconds have passed.
    bool readerComesToRest(qint64 before)
    {
        qint64 last = readerTicks();
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QTest::qWait(500);
            const qint64 now = readerTicks();
            if (now == last && (now > before || waited.elapsed() > 3000))
                return true;
            last = now;
        }
        return false;
    }

    // User and system ticks from a stat file of /proc.
    static qint64 ticks(const QString &path)
    {
        QFile stat(path);
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        // The fields after the command's name, which may hold spaces, in parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return fields.at(11).toLongLong() + fields.at(12).toLongLong();
    }

    // Seconds of processor time the program has used so far, all its threads together.
    double cpuSeconds()
    {
        const qint64 used = ticks(QStringLiteral("/proc/%1/stat").arg(m_session->process().pid()));
        return used < 0 ? -1 : double(used) / double(::sysconf(_SC_CLK_TCK));
    }

    DesktopPeers::Bus *m_bus = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_daemons;
    std::vector<qint64> m_groups;
    QProcess *m_factory = nullptr;
};

} // namespace

TEST_F(EdsCalendarAppTest, EventsFromTheStoreShowWithTheirActivityAlertAndChanges)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyyMMdd"));
    writeCalendar(
        vevent(QStringLiteral("running"), QStringLiteral("Standup\\, in progress"),
               timed(now.addSecs(-1800), now.addSecs(1800)))
        + vevent(QStringLiteral("soon"), QStringLiteral("Design review"), timed(now.addSecs(600), now.addSecs(2400)),
                 QStringLiteral("LOCATION:https://meet.google.com/abc-defg-hij\r\n"))
        + vevent(QStringLiteral("allday"), QStringLiteral("Team offsite"),
                 QStringLiteral("DTSTART;VALUE=DATE:") + today + QStringLiteral("\r\nDTEND;VALUE=DATE:") + tomorrow)
        // Repeats daily at 09:00 in a zone with daylight saving, from summer time across its change in
        // October: an offset carried over from the first occurrence would put today's an hour early.
        + vevent(
            QStringLiteral("berlin"), QStringLiteral("Berlin sync"),
            QStringLiteral("DTSTART;TZID=Europe/Berlin:20261020T090000\r\nDTEND;TZID=Europe/Berlin:20261020T093000"),
            QStringLiteral("RRULE:FREQ=DAILY\r\n")));
    startEds();
    startApp();

    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            const QStringList shown = titles();
            return shown.contains(QStringLiteral("Standup, in progress"))
                && shown.contains(QStringLiteral("Design review")) && shown.contains(QStringLiteral("Team offsite"))
                && shown.contains(QStringLiteral("Berlin sync"));
        },
        60000))
        << dump();
    const QJsonObject state = m_session->state();
    EXPECT_EQ(state.value(QStringLiteral("calendarAuthorization")).toString(), QStringLiteral("Authorized"));
    EXPECT_EQ(service(QStringLiteral("calendarStore")).value(QStringLiteral("backend")).toString(),
              QStringLiteral("evolution-data-server"));
    EXPECT_TRUE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool());

    for (const QJsonValue &value : state.value(QStringLiteral("events")).toArray()) {
        const QJsonObject event = value.toObject();
        const QString title = event.value(QStringLiteral("title")).toString();
        if (title == QLatin1StringView("Design review")) {
            EXPECT_EQ(event.value(QStringLiteral("meetingURL")).toString(),
                      QStringLiteral("https://meet.google.com/abc-defg-hij"));
            EXPECT_EQ(event.value(QStringLiteral("calendarName")).toString(), QStringLiteral("Work"));
            EXPECT_EQ(event.value(QStringLiteral("colorHex")).toString(), QStringLiteral("#3366CC"));
        } else if (title == QLatin1StringView("Team offsite")) {
            EXPECT_TRUE(event.value(QStringLiteral("isAllDay")).toBool());
        } else if (title == QLatin1StringView("Berlin sync")) {
            // Each occurrence is 09:00 in Berlin, whichever offset the zone has that day.
            EXPECT_EQ(event.value(QStringLiteral("timeZoneIdentifier")).toString(), QStringLiteral("Europe/Berlin"));
            const QDateTime start = QDateTime::fromString(event.value(QStringLiteral("start")).toString(), Qt::ISODate);
            EXPECT_EQ(start.toTimeZone(QTimeZone("Europe/Berlin")).time(), QTime(9, 0)) << dump();
        }
    }
    // The meeting under way is the activity; the one in ten minutes raised its pre-event alert.
    EXPECT_EQ(state.value(QStringLiteral("calendarActivity")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Standup, in progress"))
        << dump();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            QFile receipts(m_session->dataDirectory() + QStringLiteral("/calendar-alert-receipts.json"));
            return receipts.open(QIODevice::ReadOnly) && receipts.readAll().contains("pre:work-calendar:soon:");
        },
        20000))
        << dump();

    // Another program adds an event: it shows without a restart.
    ASSERT_TRUE(addElsewhere(
        vevent(QStringLiteral("added"), QStringLiteral("Added later"), timed(now.addSecs(7200), now.addSecs(9000)))));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Added later")); }, 30000))
        << dump();

    // The factory stalls in the middle of a read: the program keeps answering at once.
    // The whole group: the calendar itself is served by the factory's backend child.
    ::kill(-pid_t(m_factory->processId()), SIGSTOP);
    m_session->command(QStringLiteral("calendar.refresh"));
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer answered;
        answered.start();
        EXPECT_FALSE(m_session->state().isEmpty());
        EXPECT_LT(answered.elapsed(), AnswerBoundMs);
        QThread::msleep(300);
    }
    // Then it dies: the program carries on, and picks the calendar up again from a new one.
    ::kill(-pid_t(m_factory->processId()), SIGKILL);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !m_session->state().isEmpty(); }, 30000));
    ASSERT_NE(startDaemon(QStringLiteral("evolution-calendar-factory"),
                          QStringLiteral("org.gnome.evolution.dataserver.Calendar8")),
              nullptr);
    // Read as soon as the factory is named; a backend that takes longer than a connect's wait to
    // come up (a loaded machine) is read again at the next minute's refresh.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Added later")); }, 90000))
        << dump();
}

TEST_F(EdsCalendarAppTest, ACalendarThatCouldNotBeOpenedAtTheStartIsWatchedOnceItCan)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(
        vevent(QStringLiteral("planning"), QStringLiteral("Planning"), timed(now.addSecs(3600), now.addSecs(5400))));
    // The calendar's file is still empty while the program starts (being restored or synced):
    // its backend fails to open it, as one still coming up does.
    QFile calendar(calendarFile());
    ASSERT_TRUE(calendar.open(QIODevice::ReadWrite));
    const QByteArray contents = calendar.readAll();
    ASSERT_TRUE(calendar.resize(0));
    calendar.close();
    startEds();
    QElapsedTimer started;
    started.start();
    startApp();
    // Long enough for the program to have tried every calendar: it sets them up in turn, each
    // connect waiting up to 5 s for its backend.
    while (started.elapsed() < 20000)
        QTest::qWait(200);
    ASSERT_TRUE(titles().isEmpty()) << dump();

    ASSERT_TRUE(calendar.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(calendar.write(contents), contents.size());
    calendar.close();
    QElapsedTimer readable;
    readable.start();
    // Shown once the program tries the calendar again: before its refresh of every minute (a
    // minute after the start) could bring it.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Planning")); }, 30000)) << dump();
    RecordProperty("shownAfterReadableMs", int(readable.elapsed()));
    RecordProperty("shownAfterStartMs", int(started.elapsed()));

    // The calendar is watched: another program's change shows without waiting for a refresh.
    ASSERT_TRUE(addElsewhere(
        vevent(QStringLiteral("added"), QStringLiteral("Added later"), timed(now.addSecs(7200), now.addSecs(9000)))));
    QElapsedTimer added;
    added.start();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Added later")); }, 10000))
        << dump();
    RecordProperty("addedShownMs", int(added.elapsed()));
}

TEST_F(EdsCalendarAppTest, WithoutTheRegistryAccessIsRestrictedUntilItAppears)
{
    writeCalendar(
        vevent(QStringLiteral("later"), QStringLiteral("Later today"),
               timed(QDateTime::currentDateTimeUtc().addSecs(3600), QDateTime::currentDateTimeUtc().addSecs(5400))));
    startApp();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            return m_session->state().value(QStringLiteral("calendarAuthorization")).toString()
                == QLatin1StringView("Restricted");
        },
        30000))
        << dump();
    EXPECT_FALSE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool());
    EXPECT_TRUE(titles().isEmpty());

    // Read once the store is on the bus, not at the next minute's refresh.
    QElapsedTimer appeared;
    appeared.start();
    startEds();
    EXPECT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Later today")); }, 20000))
        << dump();
    RecordProperty("shownAfterStoreStartMs", int(appeared.elapsed()));
    EXPECT_EQ(m_session->state().value(QStringLiteral("calendarAuthorization")).toString(),
              QStringLiteral("Authorized"));
}

TEST_F(EdsCalendarAppTest, QuitIsNotHeldUpByARegistryThatNeverAnswers)
{
    // A registry that owns its name and takes every call without ever answering: the calendar's
    // connection to it waits for as long as the bus lets a call wait.
    const char *silentRegistry = R"(
import dbus, dbus.lowlevel, dbus.mainloop.glib, os, sys
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(os.environ['DBUS_SESSION_BUS_ADDRESS'])
def swallow(connection, message):
    if isinstance(message, dbus.lowlevel.MethodCallMessage):
        print('asked', message.get_member(), flush=True)
        return dbus.lowlevel.HANDLER_RESULT_HANDLED
    return dbus.lowlevel.HANDLER_RESULT_NOT_YET_HANDLED
bus.add_message_filter(swallow)
bus.request_name('org.gnome.evolution.dataserver.Sources5', dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
print('owned', flush=True)
GLib.MainLoop().run()
)";
    auto registry = std::make_unique<QProcess>();
    registry->setProcessEnvironment(edsEnvironment());
    registry->setChildProcessModifier([] { ::setpgid(0, 0); });
    registry->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    registry->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(silentRegistry)});
    ASSERT_TRUE(registry->waitForStarted(10000));
    m_groups.push_back(registry->processId());
    QProcess &stub = *registry;
    m_daemons.push_back(std::move(registry));
    QByteArray said;
    const auto saidSoFar = [&] {
        said += stub.readAllStandardOutput();
        return said;
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return saidSoFar().contains("owned"); }, 10000));

    startApp();
    // The calendar is connecting to the registry, and stays so.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return saidSoFar().contains("asked"); }, 20000)) << said.toStdString();
    QTest::qWait(2000);
    ASSERT_TRUE(m_session->process().isRunning());

    QElapsedTimer quit;
    quit.start();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(60000));
    const qint64 took = quit.elapsed();
    EXPECT_LT(took, QuitBoundMs) << "quit took " << took << " ms";
    RecordProperty("quitMs", int(took));
    EXPECT_EQ(m_session->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_session->process().exitCode(), 0) << m_session->process().standardError().toStdString();
}

TEST_F(EdsCalendarAppTest, AnEventWithAPlaceRaisesTheLeaveAlertFromTheMapServicesRoute)
{
    // Nominatim finds the place, OSRM answers twenty minutes by car: with a ten-minute buffer the
    // leave time lies five minutes back, so the first evaluation with the route raises the alert.
    HttpStubServer maps;
    ASSERT_TRUE(maps.listen());
    maps.enqueue(HttpStubServer::Reply::json(
        R"([{"lat": "52.5163", "lon": "13.3777", "name": "", "display_name": "Main Street 1, Mitte, Berlin"}])"));
    maps.enqueue(HttpStubServer::Reply::json(R"({"code": "Ok", "routes": [{"duration": 1200, "distance": 9000}]})"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(vevent(QStringLiteral("review"), QStringLiteral("Design review"),
                         timed(now.addSecs(1500), now.addSecs(3600)),
                         QStringLiteral("LOCATION:Main Street 1\\, Berlin\r\n")));
    startEds();
    startApp({{QStringLiteral("TESSARYN_MAPS_BASE_URL"), maps.baseURL()}},
             {{QStringLiteral("travel-settings.json"),
               R"({"enabled":true,"mode":"automobile","bufferMinutes":10,"notifiedDeadlines":{},)"
               R"("origin":{"latitude":52.52,"longitude":13.405,"source":"manual","consented":true,)"
               R"("selectedAt":787000000}})"}});

    // The indicator shows only for its duration: catch it while it is there. The stub answers
    // in this process's event loop.
    QJsonObject hud;
    ASSERT_TRUE(pumpUntil(
        [&] {
            hud = m_session->state().value(QStringLiteral("hud")).toObject();
            return hud.value(QStringLiteral("title")).toString() == QStringLiteral("Time to leave");
        },
        {}, std::chrono::seconds(60)))
        << dump();
    EXPECT_EQ(hud.value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Design review · 20 min drive + 10 min buffer"));
    const QJsonObject travel = m_session->state().value(QStringLiteral("travel")).toObject();
    EXPECT_EQ(travel.value(QStringLiteral("source")).toString(), QStringLiteral("OpenStreetMap"));
    EXPECT_EQ(travel.value(QStringLiteral("destination")).toString(), QStringLiteral("Main Street 1, Mitte, Berlin"));
    EXPECT_EQ(travel.value(QStringLiteral("travelSeconds")).toDouble(), 1200);

    ASSERT_EQ(maps.requests().size(), 2);
    const HttpStubServer::Request &search = maps.requests().at(0);
    EXPECT_EQ(search.path(), QStringLiteral("/search"));
    EXPECT_EQ(search.queryItems().value(0),
              qMakePair(QStringLiteral("q"), QStringLiteral("Main%20Street%201%2C%20Berlin")));
    EXPECT_TRUE(search.header("User-Agent").value_or(QByteArray()).startsWith("Tessaryn/"))
        << "the program names itself";
    EXPECT_EQ(maps.requests().at(1).path(),
              QStringLiteral("/routed-car/route/v1/driving/13.405000,52.520000;13.377700,52.516300"));
    const QJsonObject backend = service(QStringLiteral("maps"));
    EXPECT_EQ(backend.value(QStringLiteral("backend")).toString(), QStringLiteral("openstreetmap"));
    EXPECT_TRUE(backend.value(QStringLiteral("live")).toBool());
    EXPECT_EQ(backend.value(QStringLiteral("detail")).toString(), QStringLiteral("127.0.0.1"));
}

TEST_F(EdsCalendarAppTest, ARunawayRepeatingEventLeavesEveryOtherEventAndSaysSo)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(everySecond()
                  + vevent(QStringLiteral("plain"), QStringLiteral("Plain beside it"),
                           timed(now.addSecs(5400), now.addSecs(7200))));
    writeCalendar(
        vevent(QStringLiteral("home"), QStringLiteral("Plain at home"), timed(now.addSecs(9000), now.addSecs(10800))),
        QStringLiteral("home-calendar"), QStringLiteral("Home"));
    startEds();
    QElapsedTimer started;
    started.start();
    startApp();

    // Both plain events within the first reads, and the runaway one named in a notice.
    const QString notice = QStringLiteral(
        "\"Every second\" in the calendar \"Work\" repeats too often to be read in full; some of its occurrences "
        "are not shown.");
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            const QStringList shown = titles();
            return shown.contains(QStringLiteral("Plain beside it")) && shown.contains(QStringLiteral("Plain at home"))
                && notices().contains(notice);
        },
        30000))
        << dump();
    RecordProperty("shownAfterStartMs", int(started.elapsed()));
    // What it shows of the runaway event leaves room for the rest of each day.
    QHash<QDate, int> perDay;
    for (const QJsonValue &value : m_session->state().value(QStringLiteral("events")).toArray()) {
        const QJsonObject event = value.toObject();
        if (event.value(QStringLiteral("title")).toString() == QLatin1StringView("Every second"))
            ++perDay[QDateTime::fromString(event.value(QStringLiteral("start")).toString(), Qt::ISODate)
                         .toLocalTime()
                         .date()];
    }
    for (auto day = perDay.cbegin(); day != perDay.cend(); ++day)
        EXPECT_LE(day.value(), 48) << day.key().toString(Qt::ISODate).toStdString();
    const QJsonObject store = service(QStringLiteral("calendarStore"));
    EXPECT_FALSE(store.value(QStringLiteral("live")).toBool()) << dump();
    EXPECT_EQ(store.value(QStringLiteral("detail")).toString(), QStringLiteral("read in part: Work"));

    // The program keeps answering while it reads again.
    for (int i = 0; i < 3; ++i) {
        m_session->command(QStringLiteral("calendar.refresh"));
        QElapsedTimer answered;
        answered.start();
        EXPECT_FALSE(m_session->state().isEmpty());
        EXPECT_LT(answered.elapsed(), AnswerBoundMs);
    }
}

TEST_F(EdsCalendarAppTest, QuittingWhileACalendarIsReadNeverAborts)
{
    // A read of this calendar takes a moment of the reader's thread: the runaway event's bound of
    // occurrences, the plain one and their hand-over to the program.
    writeCalendar(
        everySecond()
        + vevent(QStringLiteral("plain"), QStringLiteral("Plain"),
                 timed(QDateTime::currentDateTimeUtc().addSecs(600), QDateTime::currentDateTimeUtc().addSecs(1200))));
    startEds();
    // Each quit is sent a chosen time after the reader's thread is seen at work, the times spread
    // over the length of a read, so that reads end at every moment of the program's teardown.
    constexpr int Quits = 30;
    constexpr qint64 BoundMs = 120'000;
    QElapsedTimer all;
    all.start();
    int aborted = 0;
    int quit = 0;
    for (; quit < Quits && all.elapsed() < BoundMs; ++quit) {
        startApp();
        ASSERT_TRUE(AppProcess::waitUntil(
            [&] {
                return m_session->state().value(QStringLiteral("calendarAuthorization")).toString()
                    == QLatin1StringView("Authorized");
            },
            20000))
            << dump();
        const qint64 before = readerTicks();
        m_session->command(QStringLiteral("calendar.refresh"));
        QElapsedTimer waited;
        waited.start();
        bool reading = false;
        while (!reading && waited.elapsed() < 20000) {
            reading = readerTicks() > before;
            if (!reading)
                QThread::usleep(1000);
        }
        ASSERT_TRUE(reading) << "quit " << quit << ": the reader's thread was never seen at work";
        QThread::usleep(1000 * ((quit * 23) % 400));
        ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
        ASSERT_TRUE(m_session->process().waitForFinished(20000));
        const bool clean = m_session->process().exitStatus() == QProcess::NormalExit
            && m_session->process().exitCode() == 0;
        EXPECT_TRUE(clean) << "quit " << quit << ": " << m_session->process().standardError().toStdString();
        aborted += clean ? 0 : 1;
    }
    EXPECT_EQ(aborted, 0);
    EXPECT_GE(quit, 10);
    RecordProperty("quits", quit);
    RecordProperty("quitsMs", int(all.elapsed()));
}

TEST_F(EdsCalendarAppTest, ACalendarChoiceWaitsForTheStoresListAndNamesOnlyItsCalendars)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(
        vevent(QStringLiteral("planning"), QStringLiteral("Planning"), timed(now.addSecs(3600), now.addSecs(5400))));
    startEds();
    // The registry stalls: the program's first list of calendars waits for it.
    const qint64 registry = m_groups.front();
    ::kill(-pid_t(registry), SIGSTOP);
    // Damaged saved exclusions: the user is asked to choose calendar sources again.
    startApp({}, {{QStringLiteral("calendar-settings.json"), QByteArray("{\"excludedCalendarIdentifiers\": [")}});
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            return m_session->state().value(QStringLiteral("calendarAuthorization")).toString()
                == QLatin1StringView("Saved calendar settings need review");
        },
        20000))
        << dump();
    const LoopbackClient::Reply early = choose(QStringLiteral("work-calendar"), false);
    EXPECT_EQ(early.status, 409) << early.body.toStdString();
    EXPECT_TRUE(early.body.contains("The calendars are still being read. Try again in a moment."))
        << early.body.toStdString();

    // Once the store has listed its calendars, the choice of one of them is taken and ends the review.
    ::kill(-pid_t(registry), SIGCONT);
    QElapsedTimer listed;
    listed.start();
    ASSERT_TRUE(
        AppProcess::waitUntil([&] { return choose(QStringLiteral("work-calendar"), false).status == 200; }, 20000))
        << dump();
    RecordProperty("acceptedAfterResumeMs", int(listed.elapsed()));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Planning")); }, 20000)) << dump();
    EXPECT_EQ(m_session->state().value(QStringLiteral("calendarAuthorization")).toString(),
              QStringLiteral("Authorized"));

    // A calendar the store does not have is refused both ways.
    for (const bool excluded : {true, false}) {
        const LoopbackClient::Reply unknown = choose(QStringLiteral("no-such-calendar"), excluded);
        EXPECT_EQ(unknown.status, 404) << excluded;
        EXPECT_TRUE(unknown.body.contains("That calendar is not available.")) << unknown.body.toStdString();
    }
}

TEST_F(EdsCalendarAppTest, EveryExtraDateAndEveryRuleOfARepeatingEventShows)
{
    // Three extra dates and two counted rules, as exported and shared calendars write irregular
    // series; each occurrence is read whole on its way to the list.
    const QDateTime first = QDateTime::fromSecsSinceEpoch((QDateTime::currentSecsSinceEpoch() / 60 + 60) * 60, Qt::UTC);
    const auto at = [&](int days, int hours) { return first.addDays(days).addSecs(hours * 3600); };
    QString extra;
    for (int day = 1; day <= 3; ++day)
        extra += QStringLiteral("RDATE:") + icalUtc(at(day, 2)) + QStringLiteral("\r\n");
    writeCalendar(vevent(QStringLiteral("irregular"), QStringLiteral("Irregular series"),
                         timed(first, first.addSecs(1800)),
                         extra
                             + QStringLiteral("RRULE:FREQ=DAILY;INTERVAL=4;COUNT=2\r\n"
                                              "RRULE:FREQ=DAILY;INTERVAL=5;COUNT=2\r\n"
                                              "ATTENDEE;PARTSTAT=ACCEPTED:mailto:someone@example.com\r\n"
                                              "LOCATION:Room 4\r\n")));
    startEds();
    startApp();

    const QList<QDateTime> expected{first, at(1, 2), at(2, 2), at(3, 2), at(4, 0), at(5, 0)};
    EXPECT_TRUE(AppProcess::waitUntil([&] { return starts(QStringLiteral("Irregular series")) == expected; }, 30000))
        << dump();
    EXPECT_TRUE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool()) << dump();
    EXPECT_TRUE(notices().isEmpty()) << dump();
}

TEST_F(EdsCalendarAppTest, ARuleThatNeverOccursHoldsBackNoCalendar)
{
    // Every second of the 30th of February: libical would look at every second for years. The
    // rule is read whole and proven empty; nothing of it is shown and nothing said.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(vevent(QStringLiteral("never"), QStringLiteral("Never"),
                         timed(now.addSecs(-86'400), now.addSecs(-86'399)),
                         QStringLiteral("RRULE:FREQ=SECONDLY;BYMONTH=2;BYMONTHDAY=30\r\n"))
                  + vevent(QStringLiteral("plain"), QStringLiteral("Plain beside it"),
                           timed(now.addSecs(5400), now.addSecs(7200))));
    writeCalendar(
        vevent(QStringLiteral("home"), QStringLiteral("Plain at home"), timed(now.addSecs(9000), now.addSecs(10800))),
        QStringLiteral("home-calendar"), QStringLiteral("Home"));
    startEds();
    QElapsedTimer started;
    started.start();
    startApp();

    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            const QStringList shown = titles();
            return shown.contains(QStringLiteral("Plain beside it")) && shown.contains(QStringLiteral("Plain at home"));
        },
        15000))
        << dump();
    RecordProperty("shownAfterStartMs", int(started.elapsed()));
    EXPECT_FALSE(titles().contains(QStringLiteral("Never")));
    EXPECT_TRUE(notices().isEmpty()) << dump();
    EXPECT_TRUE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool()) << dump();

    // Read again on request, and then at rest: no thread is left stepping through the rule.
    const qint64 ticksBefore = readerTicks();
    ASSERT_EQ(m_session->command(QStringLiteral("calendar.refresh")).status, 200);
    ASSERT_TRUE(readerComesToRest(ticksBefore)) << "the reader's threads never stopped working";
    const double before = cpuSeconds();
    QTest::qWait(4000);
    const double used = cpuSeconds() - before;
    ASSERT_GE(before, 0);
    // A thread stuck on the rule would use the four seconds whole.
    EXPECT_LT(used, 1.5);
    RecordProperty("cpuMsAtRest", int(used * 1000));
}

TEST_F(EdsCalendarAppTest, ACalendarTheStoreDoesNotAnswerForIsNamedAndHoldsNoOtherBack)
{
    // Counted every second from 1970: the store works out all hundred million occurrences itself
    // on opening the calendar, far beyond the program's wait for it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    writeCalendar(vevent(QStringLiteral("counted"), QStringLiteral("Counted"),
                         QStringLiteral("DTSTART:19700101T000000Z\r\nDTEND:19700101T000001Z"),
                         QStringLiteral("RRULE:FREQ=SECONDLY;COUNT=100000000\r\n"))
                      + vevent(QStringLiteral("plain"), QStringLiteral("Plain beside it"),
                               timed(now.addSecs(5400), now.addSecs(7200))),
                  QStringLiteral("slow-calendar"), QStringLiteral("Slow"));
    writeCalendar(
        vevent(QStringLiteral("home"), QStringLiteral("Plain at home"), timed(now.addSecs(9000), now.addSecs(10800))),
        QStringLiteral("home-calendar"), QStringLiteral("Home"));
    startEds();
    QElapsedTimer started;
    started.start();
    startApp();

    // The other calendar shows while the store still works on the slow one: long before the
    // program gives that one up.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Plain at home")); }, 10000))
        << dump();
    const qint64 shownMs = started.elapsed();
    RecordProperty("otherShownAfterStartMs", int(shownMs));
    EXPECT_TRUE(notices().isEmpty()) << dump();

    const QString notice = QStringLiteral(
        "The calendar \"Slow\" could not be read in full; some of its events may not be shown.");
    ASSERT_TRUE(AppProcess::waitUntil([&] { return notices().contains(notice); }, 40000)) << dump();
    RecordProperty("namedAfterStartMs", int(started.elapsed()));
    EXPECT_TRUE(titles().contains(QStringLiteral("Plain at home"))) << dump();
    const QJsonObject store = service(QStringLiteral("calendarStore"));
    EXPECT_FALSE(store.value(QStringLiteral("live")).toBool()) << dump();
    EXPECT_EQ(store.value(QStringLiteral("detail")).toString(), QStringLiteral("read in part: Slow"));

    // The program waits on the store without spinning, and a read under way holds up no quit.
    const qint64 ticksBefore = readerTicks();
    ASSERT_EQ(m_session->command(QStringLiteral("calendar.refresh")).status, 200);
    ASSERT_TRUE(readerComesToRest(ticksBefore)) << "the reader's threads never stopped working";
    const double before = cpuSeconds();
    QTest::qWait(4000);
    const double used = cpuSeconds() - before;
    ASSERT_GE(before, 0);
    EXPECT_LT(used, 1.5);
    RecordProperty("cpuMsWhileWaiting", int(used * 1000));
    // The new read still waits on the slow calendar: it is not counted as served meanwhile.
    EXPECT_FALSE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool()) << dump();
    EXPECT_TRUE(notices().contains(notice)) << dump();
    QElapsedTimer quit;
    quit.start();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(60000));
    const qint64 took = quit.elapsed();
    EXPECT_LT(took, QuitBoundMs) << "quit took " << took << " ms";
    RecordProperty("quitMs", int(took));
    EXPECT_EQ(m_session->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_session->process().exitCode(), 0) << m_session->process().standardError().toStdString();
}

TEST_F(EdsCalendarAppTest, EveryMeetingOfARepeatingSeriesShowsOnItsDayAndHour)
{
    // Series as shared calendars write them, read through the store: a listed hour repeated in
    // the zone of Kathmandu, a weekday listed twice, a day taken away by a date, and twenty
    // thousand hourly extra dates, as an exported series lists them.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTimeZone kathmandu("Asia/Kathmandu");
    const QTimeZone berlin("Europe/Berlin");
    const QDate yearAgo = now.date().addYears(-1);
    const QDate tomorrow = now.toTimeZone(berlin).date().addDays(1);
    const QDateTime firstHour = QDateTime::fromSecsSinceEpoch((now.toSecsSinceEpoch() / 3600 + 1) * 3600, Qt::UTC);
    QString dates;
    for (int i = -10'000; i < 9'999; ++i)
        dates += QStringLiteral("RDATE:") + icalUtc(firstHour.addSecs(qint64(i) * 3600)) + QStringLiteral("\r\n");
    writeCalendar(
        vevent(QStringLiteral("twice"), QStringLiteral("Twice a day"),
               QStringLiteral("DTSTART;TZID=Asia/Kathmandu:%1T090000\r\nDURATION:PT30M")
                   .arg(yearAgo.toString(QStringLiteral("yyyyMMdd"))),
               QStringLiteral("RRULE:FREQ=DAILY;BYHOUR=9,9,17\r\n"))
        + vevent(
            QStringLiteral("weekdays"), QStringLiteral("Mondays and Wednesdays"),
            QStringLiteral("DTSTART:%1T090000Z\r\nDURATION:PT30M").arg(yearAgo.toString(QStringLiteral("yyyyMMdd"))),
            QStringLiteral("RRULE:FREQ=WEEKLY;BYDAY=MO,MO,WE\r\n"))
        + vevent(QStringLiteral("except"), QStringLiteral("Every day but one"),
                 QStringLiteral("DTSTART;TZID=Europe/Berlin:%1T100000\r\nDURATION:PT30M")
                     .arg(tomorrow.toString(QStringLiteral("yyyyMMdd"))),
                 QStringLiteral("RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;VALUE=DATE:%1\r\n")
                     .arg(tomorrow.addDays(2).toString(QStringLiteral("yyyyMMdd"))))
        + vevent(QStringLiteral("dates"), QStringLiteral("Many dates"),
                 timed(firstHour.addSecs(-10'001 * 3600), firstHour.addSecs(-10'001 * 3600 + 300)), dates));
    startEds();
    startApp();

    // The coming days of each, as the standard reads the rules.
    QList<QDateTime> twice;
    QList<QDateTime> weekdays;
    for (int day = 1; day <= 5; ++day) {
        const QDate there = now.toTimeZone(kathmandu).date().addDays(day);
        twice += {QDateTime(there, QTime(9, 0), kathmandu).toUTC(), QDateTime(there, QTime(17, 0), kathmandu).toUTC()};
    }
    for (int day = 0; day <= 7; ++day) {
        const QDateTime nine(now.date().addDays(day), QTime(9, 0), Qt::UTC);
        const int weekday = nine.date().dayOfWeek();
        if ((weekday == Qt::Monday || weekday == Qt::Wednesday) && nine >= now.addDays(1) && nine < now.addDays(6))
            weekdays.append(nine);
    }
    QList<QDateTime> except;
    for (const int day : {0, 1, 3, 4})
        except.append(QDateTime(tomorrow.addDays(day), QTime(10, 0), berlin).toUTC());
    const auto within = [](const QList<QDateTime> &shown, const QDateTime &from, const QDateTime &to) {
        QList<QDateTime> kept;
        std::copy_if(shown.cbegin(), shown.cend(), std::back_inserter(kept),
                     [&](const QDateTime &start) { return start >= from && start < to; });
        return kept;
    };
    const QDateTime from = twice.front().addSecs(-60);
    const QDateTime to = twice.back().addSecs(60);
    const auto shownWhole = [&] {
        const QList<QDateTime> dated = within(starts(QStringLiteral("Many dates")), firstHour, firstHour.addDays(6));
        return within(starts(QStringLiteral("Twice a day")), from, to) == twice
            && within(starts(QStringLiteral("Mondays and Wednesdays")), now.addDays(1), now.addDays(6)) == weekdays
            && starts(QStringLiteral("Every day but one")) == except && dated.size() == 6 * 24;
    };
    EXPECT_TRUE(AppProcess::waitUntil(shownWhole, 60000)) << dump();
    // No occurrence twice.
    for (const QString &title : {QStringLiteral("Twice a day"), QStringLiteral("Mondays and Wednesdays")}) {
        const QList<QDateTime> shown = starts(title);
        EXPECT_EQ(std::adjacent_find(shown.cbegin(), shown.cend()), shown.cend()) << title.toStdString();
    }
    EXPECT_TRUE(notices().isEmpty()) << dump();
    EXPECT_TRUE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool()) << dump();
}

TEST_F(EdsCalendarAppTest, AFullCalendarShowsTheMeetingAheadAndNamesItself)
{
    // Fifty thousand single events around now, more than a read keeps, and a meeting 30 minutes
    // ahead in a quiet hour: the read keeps what is nearest to now, and says the calendar is full.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() / 60 * 60, Qt::UTC);
    QString events;
    events.reserve(50'000 * 160);
    for (int i = 0; i < 50'000; ++i) {
        const QDateTime start = now.addSecs(-86'400 + qint64(i) * 7);
        if (start > now.addSecs(-3600) && start < now.addSecs(3600))
            continue;
        events += vevent(QStringLiteral("flood-%1").arg(i), QStringLiteral("Flood %1").arg(i),
                         timed(start, start.addSecs(60)));
    }
    events += vevent(QStringLiteral("meeting"), QStringLiteral("Meeting ahead"),
                     timed(now.addSecs(1800), now.addSecs(3600)));
    writeCalendar(events);
    startEds();
    startApp();

    const QString notice = QStringLiteral(
        "The calendar \"Work\" has more events in these weeks than can be shown; those furthest from now are not "
        "shown.");
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return titles().contains(QStringLiteral("Meeting ahead")) && notices().contains(notice); }, 120000))
        << notices().join(u'\n').toStdString();
}

TEST_F(EdsCalendarAppTest, AnEventOfAHundredThousandDatesCostsAReadByItsSize)
{
    // An exported hourly series: its start and 99,999 extra dates, from about six years back to six
    // ahead. Each field of an event asked of libical is a scan of all its properties: read again at
    // each shown occurrence, the series cost 15 s and more of the reader's time per read.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime firstHour = QDateTime::fromSecsSinceEpoch((now.toSecsSinceEpoch() / 3600 + 1) * 3600, Qt::UTC);
    const QDateTime first = firstHour.addSecs(-50'000 * qint64(3600));
    QString dates;
    dates.reserve(100'000 * 26);
    for (int i = 1; i < 100'000; ++i)
        dates += QStringLiteral("RDATE:") + icalUtc(first.addSecs(qint64(i) * 3600)) + QStringLiteral("\r\n");
    writeCalendar(vevent(QStringLiteral("hourly"), QStringLiteral("Hourly"), timed(first, first.addSecs(1800)),
                         dates
                             + QStringLiteral("LOCATION:Room 4\r\n"
                                              "ATTENDEE;PARTSTAT=ACCEPTED:mailto:someone@example.com\r\n")));
    startEds();
    QElapsedTimer started;
    started.start();
    startApp();

    // Its next hour shows once the first read ends: that read is neither dropped when the watch
    // sets up its views nor made again for what the views report. How soon is recorded, not
    // bounded: on a loaded machine the store's own factory takes most of it.
    const auto nextShown = [&] { return starts(QStringLiteral("Hourly")).contains(firstHour); };
    ASSERT_TRUE(AppProcess::waitUntil(nextShown, 120'000))
        << "the next hour was not shown " << started.elapsed() << " ms after start; last seen: " << dump();
    RecordProperty("nextShownAfterStartMs", int(started.elapsed()));

    const auto shownWhole = [&] {
        const QList<QDateTime> shown = starts(QStringLiteral("Hourly"));
        return std::count_if(shown.cbegin(), shown.cend(),
                             [&](const QDateTime &start) { return start >= firstHour && start < firstHour.addDays(1); })
            == 24;
    };
    ASSERT_TRUE(AppProcess::waitUntil(shownWhole, 60000)) << dump();
    RecordProperty("shownAfterStartMs", int(started.elapsed()));
    for (const QJsonValue &value : m_session->state().value(QStringLiteral("events")).toArray()) {
        const QJsonObject event = value.toObject();
        EXPECT_EQ(event.value(QStringLiteral("location")).toString(), QStringLiteral("Room 4")) << dump();
        EXPECT_EQ(event.value(QStringLiteral("timeZoneIdentifier")).toString(), QStringLiteral("UTC")) << dump();
    }
    EXPECT_TRUE(notices().isEmpty()) << dump();

    // A change of the calendar is read with the series. From before the change until it shows, the
    // reader works through one read, or two when the minute's refresh falls in between, or a read
    // of the start that was still under way.
    ASSERT_TRUE(readerComesToRest(0)) << "the reader's threads never stopped working";
    const qint64 before = readerTicks();
    ASSERT_TRUE(addElsewhere(
        vevent(QStringLiteral("added"), QStringLiteral("Added later"), timed(now.addSecs(7200), now.addSecs(9000)))));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return titles().contains(QStringLiteral("Added later")); }, 60000))
        << dump();
    const double used = double(readerTicks() - before) / double(::sysconf(_SC_CLK_TCK));
    RecordProperty("readerMsForTheChange", int(used * 1000));
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers' own slowdown; a read by occurrence still costs several times this.
    constexpr double bound = 48.0;
#else
    constexpr double bound = 8.0;
#endif
    EXPECT_LT(used, bound);
}

TEST_F(EdsCalendarAppTest, AnEditedOrMovedDayOfASeriesShowsOnceInItsPlace)
{
    // A daily standup from tomorrow whose third day a calendar program edited in place (a new
    // title and room), writing that day apart with the series' identifier and its own start; and a
    // nightly check in a zone whose clocks go forward in the third night, that night's check moved
    // to the morning: the start it replaces names a wall time the gap skips.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    const auto day = [&](int days) { return today.addDays(days).toString(QStringLiteral("yyyyMMdd")); };
    const QString zone =
        QStringLiteral(
            "BEGIN:VTIMEZONE\r\nTZID:Custom/Forward\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
            "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0100\r\nEND:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:%1T020000\r\n"
            "TZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n")
            .arg(day(3));
    const QString standupTimes = QStringLiteral("DTSTART:%1T090000Z\r\nDTEND:%1T091500Z");
    const QString nightTimes = QStringLiteral("DTSTART;TZID=Custom/Forward:%1\r\nDTEND;TZID=Custom/Forward:%2");
    writeCalendar(zone
                  + vevent(QStringLiteral("standup"), QStringLiteral("Standup"), standupTimes.arg(day(1)),
                           QStringLiteral("LOCATION:Room 4\r\nRRULE:FREQ=DAILY;COUNT=5\r\n"))
                  + vevent(QStringLiteral("standup"), QStringLiteral("Standup with demo"), standupTimes.arg(day(3)),
                           QStringLiteral("LOCATION:Lab\r\nRECURRENCE-ID:%1T090000Z\r\n").arg(day(3)))
                  + vevent(QStringLiteral("night"), QStringLiteral("Night check"),
                           nightTimes.arg(day(1) + QStringLiteral("T023000"), day(1) + QStringLiteral("T024500")),
                           QStringLiteral("RRULE:FREQ=DAILY;COUNT=4\r\n"))
                  + vevent(QStringLiteral("night"), QStringLiteral("Night check moved"),
                           nightTimes.arg(day(3) + QStringLiteral("T100000"), day(3) + QStringLiteral("T101500")),
                           QStringLiteral("RECURRENCE-ID;TZID=Custom/Forward:%1T023000\r\n").arg(day(3))));
    startEds();
    startApp();

    const auto at = [&](int days, int hour, int minute) {
        return QDateTime(today.addDays(days), QTime(hour, minute), Qt::UTC);
    };
    // The series' other days, and each edited or moved day once, at its own time; the nights
    // before the change at +01:00, after it at +02:00.
    const QList<QDateTime> standups{at(1, 9, 0), at(2, 9, 0), at(4, 9, 0), at(5, 9, 0)};
    const QList<QDateTime> nights{at(1, 1, 30), at(2, 1, 30), at(4, 0, 30)};
    const auto shown = [&] {
        return starts(QStringLiteral("Standup")) == standups
            && starts(QStringLiteral("Standup with demo")) == QList<QDateTime>{at(3, 9, 0)}
        && starts(QStringLiteral("Night check")) == nights
            && starts(QStringLiteral("Night check moved")) == QList<QDateTime>{at(3, 8, 0)};
    };
    ASSERT_TRUE(AppProcess::waitUntil(shown, 30000)) << dump();
    for (const QJsonValue &value : m_session->state().value(QStringLiteral("events")).toArray()) {
        const QJsonObject event = value.toObject();
        if (event.value(QStringLiteral("title")).toString().startsWith(QLatin1StringView("Standup"))) {
            const bool edited = event.value(QStringLiteral("title")).toString()
                == QLatin1StringView("Standup with demo");
            EXPECT_EQ(event.value(QStringLiteral("location")).toString(),
                      edited ? QStringLiteral("Lab") : QStringLiteral("Room 4"));
        }
    }
    EXPECT_TRUE(notices().isEmpty()) << dump();
    EXPECT_TRUE(service(QStringLiteral("calendarStore")).value(QStringLiteral("live")).toBool()) << dump();
}

TEST_F(EdsCalendarAppTest, ADayMovedOntoAnotherShowsBesideItAndAChangeFromThereOnMovesTheLaterDays)
{
    // A daily standup whose day after tomorrow was moved onto the next day's start, in the series'
    // zone; a daily review changed from the day after tomorrow on (an hour later, longer, in
    // another room), written as that day apart standing for the later ones too; and a rule every
    // twelve hours in seconds, an interval libical's 16 bits cannot hold, which it refuses.
    const QTimeZone berlin("Europe/Berlin");
    const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(berlin).date();
    const auto day = [&](int days) { return today.addDays(days).toString(QStringLiteral("yyyyMMdd")); };
    const QString standupTimes = QStringLiteral(
        "DTSTART;TZID=Europe/Berlin:%1T090000\r\nDTEND;TZID=Europe/Berlin:%1T091500");
    writeCalendar(
        vevent(QStringLiteral("standup"), QStringLiteral("Standup"), standupTimes.arg(day(-9)),
               QStringLiteral("RRULE:FREQ=DAILY\r\n"))
        + vevent(QStringLiteral("standup"), QStringLiteral("Standup moved"), standupTimes.arg(day(3)),
                 QStringLiteral("RECURRENCE-ID;TZID=Europe/Berlin:%1T090000\r\n").arg(day(2)))
        + vevent(QStringLiteral("review"), QStringLiteral("Review"),
                 QStringLiteral("DTSTART:%1T140000Z\r\nDTEND:%1T143000Z").arg(day(-3)),
                 QStringLiteral("LOCATION:Room 4\r\nRRULE:FREQ=DAILY;COUNT=10\r\n"))
        + vevent(QStringLiteral("review"), QStringLiteral("Review, later"),
                 QStringLiteral("DTSTART:%1T150000Z\r\nDTEND:%1T154500Z").arg(day(2)),
                 QStringLiteral("LOCATION:Room 9\r\nRECURRENCE-ID;RANGE=THISANDFUTURE:%1T140000Z\r\n").arg(day(2)))
        + vevent(QStringLiteral("twice"), QStringLiteral("Twice a day"),
                 QStringLiteral("DTSTART:%1T080000Z\r\nDURATION:PT5M").arg(day(-1)),
                 QStringLiteral("RRULE:FREQ=SECONDLY;INTERVAL=43200\r\n")));
    startEds();
    startApp();

    const auto at = [&](int days, int hour, const QTimeZone &zone = QTimeZone::utc()) {
        return QDateTime(today.addDays(days), QTime(hour, 0), zone).toUTC();
    };
    // The days from tomorrow to the sixth, which are all shown whatever the time of day.
    const auto coming = [&](const QList<QDateTime> &starts) {
        QList<QDateTime> kept;
        std::copy_if(starts.cbegin(), starts.cend(), std::back_inserter(kept),
                     [&](const QDateTime &start) { return start >= at(1, 0) && start < at(7, 0); });
        return kept;
    };
    // Both meetings of the fourth day at nine; none on the third. The review as it was on the
    // second day, and an hour later from the third day on, to the series' end.
    const QList<QDateTime> standups{at(1, 9, berlin), at(3, 9, berlin), at(4, 9, berlin), at(5, 9, berlin),
                                    at(6, 9, berlin)};
    const QList<QDateTime> later{at(2, 15), at(3, 15), at(4, 15), at(5, 15), at(6, 15)};
    const QString notice = QStringLiteral("\"Twice a day\" in the calendar \"Work\" has a repeat rule that could not "
                                          "be understood; some of its occurrences may not be shown.");
    const auto shown = [&] {
        return coming(starts(QStringLiteral("Standup"))) == standups
            && starts(QStringLiteral("Standup moved")) == QList<QDateTime>{at(3, 9, berlin)}
        && coming(starts(QStringLiteral("Review"))) == QList<QDateTime>{at(1, 14)}
        && starts(QStringLiteral("Review, later")) == later && notices().contains(notice);
    };
    ASSERT_TRUE(AppProcess::waitUntil(shown, 30000)) << dump();
    QSet<QString> identities;
    for (const QJsonValue &value : m_session->state().value(QStringLiteral("events")).toArray()) {
        const QJsonObject event = value.toObject();
        identities.insert(event.value(QStringLiteral("id")).toString());
        if (event.value(QStringLiteral("title")).toString() != QLatin1StringView("Review, later"))
            continue;
        EXPECT_EQ(event.value(QStringLiteral("location")).toString(), QStringLiteral("Room 9"));
        const QDateTime start = QDateTime::fromString(event.value(QStringLiteral("start")).toString(), Qt::ISODate);
        const QDateTime end = QDateTime::fromString(event.value(QStringLiteral("end")).toString(), Qt::ISODate);
        EXPECT_EQ(start.secsTo(end), 45 * 60);
    }
    EXPECT_EQ(identities.size(), m_session->state().value(QStringLiteral("events")).toArray().size());
}
