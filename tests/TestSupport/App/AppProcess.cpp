/*
 * Runs the built program as a child process in a prepared environment and gathers what it writes.
 * The constructor fills the environment and creates the directories under the given home, and
 * start() hands the environment over, so a change made later reaches the next start only. Output
 * is drained from the process into buffers that are not cleared between starts.
 */
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>

#include <csignal>
#include <unistd.h>

AppProcess::AppProcess(const QString &home) : m_environment(QProcessEnvironment::systemEnvironment())
{
    // The environment begins as a copy of the tester's, whose own values for these would otherwise
    // reach the program.
    for (const char *name :
         {"TESSARYN_DATA_DIR", "TESSARYN_SIMULATION", "DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The scripted host unless a test asks for the desktop's; no bus of the tester's desktop is
    // reached, and none is ever started for the program.
    m_environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("simulated"));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    m_environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("disabled:"));
    m_environment.remove(QStringLiteral("XDG_SESSION_ID"));
    for (const auto &[name, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_CONFIG_HOME", "config"},
          std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
        const QString path = home + u'/' + QLatin1StringView(folder);
        QDir().mkpath(path);
        // Owner-only access, set after mkpath() so that it also applies to a folder that already
        // existed. With a home of "/tmp/a", XDG_DATA_HOME becomes "/tmp/a/data".
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert(QString::fromLatin1(name), path);
    }
    m_process.setWorkingDirectory(home);
}

AppProcess::~AppProcess()
{
    if (isRunning()) {
        // The wait lets the killed process be collected before m_process is destroyed.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void AppProcess::setDataDirectory(const QString &directory)
{
    m_environment.insert(QStringLiteral("TESSARYN_DATA_DIR"), directory);
}

bool AppProcess::start(const QStringList &arguments)
{
    m_process.setProcessEnvironment(m_environment);
    m_process.start(QStringLiteral(TESSARYN_APP_BINARY), arguments);
    return m_process.waitForStarted(10000);
}

bool AppProcess::run(const QStringList &arguments, int timeoutMs)
{
    return start(arguments) && waitForFinished(timeoutMs);
}

bool AppProcess::waitForFinished(int timeoutMs)
{
    // QProcess reports false when waiting on a process that is not running, which would make one
    // that has already ended look like a timeout.
    if (!isRunning())
        return true;
    return m_process.waitForFinished(timeoutMs);
}

QByteArray AppProcess::standardError()
{
    // Nothing to read before the first start.
    if (m_process.isOpen())
        m_error += m_process.readAllStandardError();
    return m_error;
}

QByteArray AppProcess::standardOutput()
{
    m_output += m_process.readAllStandardOutput();
    return m_output;
}

bool AppProcess::sendSignal(int number)
{
    const qint64 id = pid();
    // The id is 0 when nothing runs, and kill() with 0 would signal the test's own process group.
    return id > 0 && ::kill(pid_t(id), number) == 0;
}

bool AppProcess::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

double AppProcess::processorSeconds(bool mainThread) const
{
    // The main thread's task has the process's id.
    QFile stat(mainThread ? QStringLiteral("/proc/%1/task/%1/stat").arg(pid())
                          : QStringLiteral("/proc/%1/stat").arg(pid()));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces; user and
    // system time are the 12th and 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // Both counts are in clock ticks: at 100 ticks a second, 150 user and 50 system ticks give 2.0
    // seconds.
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}
