#pragma once

#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <functional>

// A named pipe in a temporary folder, to prove that outside input naming it never makes the
// program open it: opening a pipe for reading waits for a writer, for ever if none comes. While
// a call runs, a watcher thread plays the writer for any reader that waits, records that it had
// to, and so lets the call go on instead of hanging the test.
class NamedPipe final
{
public:
    NamedPipe();
    NamedPipe(const NamedPipe &) = delete;
    NamedPipe &operator=(const NamedPipe &) = delete;

    bool isValid() const { return m_valid; }
    QString path() const { return m_path; }
    // The pipe's path relative to the directory, climbing out of it with "..".
    QString pathFrom(const QString &directory) const;

    // True when something opened the pipe for reading while `call` ran.
    bool openedDuring(const std::function<void()> &call) const;
    // True when `call` waited on the pipe: a reader that opens it without waiting (O_NONBLOCK) and
    // lets it go is not counted, however the two threads interleave. A reader still waiting after
    // a long grace is let go, so a fault fails the test instead of hanging it.
    bool waitedOnDuring(const std::function<void()> &call) const;

private:
    QTemporaryDir m_directory;
    QString m_path;
    bool m_valid = false;
};
