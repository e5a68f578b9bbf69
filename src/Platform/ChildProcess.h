#pragma once

#include "Base/UniqueFd.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One child program, started without a shell. Every descriptor it is given is made with
// close-on-exec, so it inherits only its three standard streams; it is signalled and reaped
// through a process descriptor (pidfd), which names this child alone even after its number is
// reused. A child that is still running when the object goes is killed and reaped.
// Not thread-safe: share it under a lock when two threads signal and wait.
class ChildProcess final
{
public:
    // What a standard stream is connected to. A socket is one end of a local stream socket pair:
    // a pipe to the child, but one the parent can write to with MSG_NOSIGNAL, so a child that
    // closed its end cannot end the parent with SIGPIPE.
    enum class Stream { null, pipe, socket };

    struct Options
    {
        QString program;
        QStringList arguments;
        // Empty: the parent's.
        QString workingDirectory;
        Stream input = Stream::null;
        Stream output = Stream::pipe;
        Stream error = Stream::null;
    };

    // How it ended: the exit status, or the signal that ended it.
    struct Exit
    {
        bool signalled = false;
        int code = 0;
        bool clean() const { return !signalled && code == 0; }
    };

    // Starts the program. None, with *error set to the errno, when it could not be started
    // (a program that does not exist or cannot be run included).
    static std::optional<ChildProcess> start(const Options &options, int *error = nullptr);

    ChildProcess(ChildProcess &&) noexcept = default;
    ChildProcess &operator=(ChildProcess &&) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    qint64 pid() const { return m_pid; }
    // Readable once the child has ended; for poll.
    int processDescriptor() const { return m_pidfd.get(); }
    // The parent's ends of the pipes asked for: write end of its input, read ends of its output
    // and error. Invalid for streams that are not pipes; the caller may close them early.
    UniqueFd &input() { return m_input; }
    UniqueFd &output() { return m_output; }
    UniqueFd &error() { return m_error; }

    // Whether it has not ended yet (an ended child stays unreaped until wait()).
    bool isRunning() const;
    // SIGKILL; nothing once it has been reaped.
    void kill();
    // Waits until it has ended and reaps it; later calls give the same answer.
    Exit wait();

private:
    ChildProcess() = default;

    qint64 m_pid = -1;
    UniqueFd m_pidfd;
    UniqueFd m_input;
    UniqueFd m_output;
    UniqueFd m_error;
    std::optional<Exit> m_exit;
};
