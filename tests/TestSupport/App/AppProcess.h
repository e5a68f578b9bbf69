#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

// The built Tessaryn program run as a user would run it: off screen, with its own data,
// home and runtime directories, so a test sees exactly what the program writes.
class AppProcess final
{
public:
    // `home` holds the per-test home, XDG and runtime directories.
    explicit AppProcess(const QString &home);
    ~AppProcess();
    AppProcess(const AppProcess &) = delete;
    AppProcess &operator=(const AppProcess &) = delete;

    QProcessEnvironment &environment() { return m_environment; }
    // Sets TESSARYN_DATA_DIR (an empty text still sets it).
    void setDataDirectory(const QString &directory);
    void setWorkingDirectory(const QString &directory) { m_process.setWorkingDirectory(directory); }

    bool start(const QStringList &arguments = {});
    // Starts and waits for the program to end on its own, within the timeout.
    bool run(const QStringList &arguments = {}, int timeoutMs = 20000);
    bool waitForFinished(int timeoutMs = 20000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // Everything written so far.
    QByteArray standardError();
    QByteArray standardOutput();
    bool sendSignal(int number);
    // The user and system processor time the program has used so far, in seconds (its main
    // thread's alone with `mainThread`); -1 when it cannot be read.
    double processorSeconds(bool mainThread = false) const;

    // Keeps the event loop turning until the condition holds, at most timeoutMs.
    static bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 20000);

private:
    QProcess m_process;
    QProcessEnvironment m_environment;
    QByteArray m_error;
    QByteArray m_output;
};
