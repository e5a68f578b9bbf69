/*
 * Starts a child with its standard streams wired up, then follows it through a pidfd until it is
 * reaped. start() builds the parent's ends straight into a ChildProcess, queues the child's ends
 * as spawn actions, and hands the object out only once it holds both the number and the pidfd.
 * From there m_pidfd and m_exit carry the state: a pidfd without a stored exit means a child still
 * to be reaped, which is what the destructor and the move assignment test before they kill and
 * wait. wait() is what stores the exit.
 */
#include "Platform/ChildProcess.h"

#include <QtCore/QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// Both ends close-on-exec from creation, so no other child started meanwhile inherits them.
bool makePipe(UniqueFd *readEnd, UniqueFd *writeEnd)
{
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd->reset(fds[0]);
    writeEnd->reset(fds[1]);
    return true;
}

bool makeSocketPair(UniqueFd *childEnd, UniqueFd *parentEnd)
{
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    childEnd->reset(fds[0]);
    parentEnd->reset(fds[1]);
    return true;
}

// Called by number; like other syscall() uses it gives -1 and sets errno on failure.
int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

} // namespace

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        // The old child must be reaped while its pidfd is still held; once the descriptor is
        // overwritten below, nothing here could wait for it.
        if (m_pidfd && !m_exit) {
            kill();
            wait();
        }
        m_pid = std::exchange(other.m_pid, -1);
        m_pidfd = std::move(other.m_pidfd);
        m_input = std::move(other.m_input);
        m_output = std::move(other.m_output);
        m_error = std::move(other.m_error);
        // A moved-from optional keeps its value, so the exit is exchanged to leave the source with
        // none.
        m_exit = std::exchange(other.m_exit, std::nullopt);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    // Never leave a running child or a zombie behind.
    if (m_pidfd && !m_exit) {
        kill();
        wait();
    }
}

std::optional<ChildProcess> ChildProcess::start(const Options &options, int *error)
{
    // Returns nullopt, which each early return turns into the empty result; a null `error` just
    // drops the code.
    const auto fail = [error](int code) {
        if (error)
            *error = code;
        return std::nullopt;
    };

    ChildProcess child;
    // The child's ends, closed in the parent once it has started.
    UniqueFd childInput, childOutput, childError;
    // The two pipe directions differ: for input the child reads and the parent writes, so the
    // child's end comes first; for output and error the arguments swap.
    if (options.input == Stream::pipe && !makePipe(&childInput, &child.m_input))
        return fail(errno);
    if (options.input == Stream::socket && !makeSocketPair(&childInput, &child.m_input))
        return fail(errno);
    if (options.output == Stream::pipe && !makePipe(&child.m_output, &childOutput))
        return fail(errno);
    if (options.error == Stream::pipe && !makePipe(&child.m_error, &childError))
        return fail(errno);

    posix_spawn_file_actions_t actions;
    // The posix_spawn family returns its error code instead of setting errno, hence `code` from
    // here on.
    if (int code = posix_spawn_file_actions_init(&actions); code != 0)
        return fail(code);
    // A stream without a child's end gets /dev/null, so the child never finds descriptor 0, 1 or 2
    // closed or shares the parent's.
    const auto connect = [&actions](const UniqueFd &end, int target, int nullFlags) {
        // dup2 clears close-on-exec on the copy; the original closes at exec.
        return end ? posix_spawn_file_actions_adddup2(&actions, end.get(), target)
                   : posix_spawn_file_actions_addopen(&actions, target, "/dev/null", nullFlags, 0);
    };
    int code = connect(childInput, STDIN_FILENO, O_RDONLY);
    if (code == 0)
        code = connect(childOutput, STDOUT_FILENO, O_WRONLY);
    if (code == 0)
        code = connect(childError, STDERR_FILENO, O_WRONLY);
    const QByteArray directory = QFile::encodeName(options.workingDirectory);
    // File actions run in the order added and before the exec, so a relative program path is
    // looked up from this directory.
    if (code == 0 && !directory.isEmpty())
        code = posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    if (code != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return fail(code);
    }

    const QByteArray program = QFile::encodeName(options.program);
    // argv only borrows these bytes, so `storage` must stay alive and unchanged until posix_spawn
    // returns. Program /bin/ls with the argument -l gives {"/bin/ls", "-l", nullptr}.
    std::vector<QByteArray> storage;
    storage.reserve(std::size_t(options.arguments.size()) + 1);
    storage.push_back(program);
    for (const QString &argument : options.arguments)
        storage.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    code = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    // Needed on success and failure alike, so it stands before the check of `code`.
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0)
        return fail(code);

    // The child is ours and unreaped, so its number cannot be reused before this call.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // kill and waitpid may overwrite errno, so the reason is kept first. Without a pidfd the
        // child cannot be managed, so it is ended and reaped by number.
        const int saved = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return fail(saved);
    }
    ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    child.m_pid = pid;
    child.m_pidfd.reset(pidfd);
    return std::optional<ChildProcess>(std::move(child));
}

bool ChildProcess::isRunning() const
{
    // A stored exit answers without asking the system; an object that holds no child is not
    // running either.
    if (m_exit || !m_pidfd)
        return false;
    // A pidfd turns readable when its process ends. With a timeout of 0 poll returns at once: 0
    // means still running, 1 means ended, and an error counts as not running.
    pollfd entry{m_pidfd.get(), POLLIN, 0};
    int ready = 0;
    do
        ready = ::poll(&entry, 1, 0);
    while (ready < 0 && errno == EINTR);
    return ready == 0;
}

void ChildProcess::kill()
{
    // Through the process descriptor: a child already reaped gets nothing (ESRCH), whatever
    // process has its number now. Reads no other state, so a thread that waits may run beside it.
    if (!m_pidfd)
        return;
    ::syscall(SYS_pidfd_send_signal, m_pidfd.get(), SIGKILL, nullptr, 0);
}

ChildProcess::Exit ChildProcess::wait()
{
    // A child can be reaped once only; a second waitid would fail and turn a normal exit into a
    // killed one.
    if (m_exit)
        return *m_exit;
    // No child was ever held: reported as killed, so clean() is false.
    if (!m_pidfd)
        return Exit{true, SIGKILL};
    siginfo_t info{};
    int result = 0;
    do
        result = ::waitid(P_PIDFD, id_t(m_pidfd.get()), &info, WEXITED);
    while (result < 0 && errno == EINTR);
    Exit exit;
    if (result < 0) {
        // Reaped elsewhere (a SIGCHLD handler of some library): count it as killed.
        exit = {true, SIGKILL};
    } else if (info.si_code == CLD_EXITED) {
        // si_status holds the exit status here and the signal number below: exit(3) gives {false,
        // 3}, an end by SIGTERM gives {true, 15}.
        exit = {false, info.si_status};
    } else {
        exit = {true, info.si_status};
    }
    // From now on isRunning() is false and the destructor has nothing left to kill.
    m_exit = exit;
    return exit;
}
