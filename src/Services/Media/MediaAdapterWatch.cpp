/*
 * Runs a media adapter script as a child process and hands its frames and its end to callbacks
 * through onMainThread(). start() queues a run on a one-thread pool; the run launches the child,
 * polls its output, a wake pipe and the process descriptor, and feeds what it reads to
 * MediaAdapterFrames. Everything the threads share sits in Shared under one lock. Each run carries
 * the epoch it was started with as its token, and start() and stop() raise the epoch, so a run
 * that has been replaced finds a different number and reports nothing.
 */
#include "Services/Media/MediaAdapterWatch.h"

#include "Base/UniqueFd.h"
#include "Platform/ChildProcess.h"
#include "Platform/MediaPrograms.h"
#include "Services/Media/MediaAdapterFrames.h"
#include "Services/Media/MediaThreads.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>

#include <array>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using MediaThreads::onMainThread;
using MediaThreads::ReadBufferSize;
using MediaThreads::uptimeNow;

constexpr auto ToolchainWatchdog = std::chrono::milliseconds(2000);
// Reading stops at this many bytes, so a longer answer is cut off here.
constexpr qsizetype ToolchainOutputLimit = 8192;

// The present flags are read first because F_SETFD replaces the whole set. addStatusFlag() does
// the same for the status flags.
bool addDescriptorFlag(int fd, int flag)
{
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | flag) == 0;
}

bool addStatusFlag(int fd, int flag)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | flag) == 0;
}

// One byte to wake a reader, or to ask the adapter for a frame. A full descriptor drops it.
void writeByte(int fd)
{
    const char byte = 1;
    ssize_t written = 0;
    // MSG_NOSIGNAL keeps an adapter that has closed its end from raising SIGPIPE here, and
    // MSG_DONTWAIT keeps the caller, who holds the lock, from blocking.
    do
        written = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (written < 0 && errno == EINTR);
    // The wake pipe is no socket, so send() refuses it and a plain write() follows. That call has
    // no flag against blocking, which is why the pipe's write end is made non-blocking beforehand.
    if (written < 0 && errno == ENOTSOCK) {
        do
            written = ::write(fd, &byte, 1);
        while (written < 0 && errno == EINTR);
    }
}

} // namespace

// Held by shared_ptr in the owner, in the run and in the calls posted to the main thread, so a
// posted call that runs after the owner is gone still finds its lock and epoch.
struct MediaAdapterWatch::Shared
{
    // A descriptor number with the run it belongs to. It does not own the descriptor; the run
    // closes it.
    struct TokenDescriptor
    {
        qint64 token = 0;
        int descriptor = -1;
    };

    Shared(const MediaPrograms &programs, Timing timing) : programs(programs), timing(timing) { }

    const MediaPrograms &programs;
    const Timing timing;

    mutable QMutex lock;
    // With start, stop and start again the epoch goes 1, 2, 3: the first run still holds token 1,
    // and its late frames and exit are dropped.
    qint64 epoch = 0;
    std::shared_ptr<ChildProcess> process;
    bool active = false;
    double lastFrameAt = 0;
    bool receivedFrame = false;
    // When the run last sent again the frame it handed on last; none since it sent another.
    std::optional<double> lastRepeatAt;
    // Room for one frame only: a newer one overwrites a frame not yet taken.
    std::optional<QVariantMap> pendingPayload;
    bool deliveryScheduled = false;
    std::optional<TokenDescriptor> readerWake;
    std::optional<TokenDescriptor> refreshInput;

    static void watch(const std::shared_ptr<Shared> &self, qint64 token, const QString &path,
                      const PayloadCallback &onPayload, const ExitCallback &onExit);
    static void exited(const std::shared_ptr<Shared> &self, qint64 token, const std::optional<QString> &message,
                       const ExitCallback &callback);
    static void deliver(const std::shared_ptr<Shared> &self, QVariantMap frame, qint64 token,
                        const PayloadCallback &callback);

    // The token check keeps a finishing run from clearing a slot that belongs to another run.
    void clearDescriptor(std::optional<TokenDescriptor> &slot, qint64 token)
    {
        QMutexLocker locker(&lock);
        if (slot && slot->token == token)
            slot.reset();
    }
};

MediaAdapterWatch::MediaAdapterWatch(const MediaPrograms &programs) : MediaAdapterWatch(programs, Timing()) { }

MediaAdapterWatch::MediaAdapterWatch(const MediaPrograms &programs, Timing timing)
    : m_shared(std::make_shared<Shared>(programs, timing)),
      m_queue(std::make_unique<QThreadPool>())
{
    // One run at a time, in the order they were started.
    m_queue->setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive between runs.
    m_queue->setExpiryTimeout(-1);
}

// The wait lets the run finish with the programs, which Shared holds only by reference. stop()
// does not interrupt a toolchain probe, so this may last until the probe's own watchdog ends it.
MediaAdapterWatch::~MediaAdapterWatch()
{
    stop();
    m_queue->waitForDone();
}

bool MediaAdapterWatch::isActive() const
{
    QMutexLocker locker(&m_shared->lock);
    return m_shared->active;
}

// Seconds since the adapter last repeated an unchanged frame. Empty when no run is active, before
// the first repeat, and again once a frame has been handed on.
std::optional<double> MediaAdapterWatch::repeatAge() const
{
    QMutexLocker locker(&m_shared->lock);
    if (!m_shared->active || !m_shared->lastRepeatAt)
        return std::nullopt;
    return std::max(0.0, uptimeNow() - *m_shared->lastRepeatAt);
}

void MediaAdapterWatch::start(const QString &path, PayloadCallback onPayload, ExitCallback onExit)
{
    qint64 token = 0;
    {
        QMutexLocker locker(&m_shared->lock);
        if (m_shared->active)
            return;
        m_shared->active = true;
        token = ++m_shared->epoch;
        // The first-frame timeout counts from here, so time spent queued behind an older run or in
        // the toolchain probe uses it up as well.
        m_shared->lastFrameAt = uptimeNow();
        m_shared->receivedFrame = false;
        m_shared->lastRepeatAt.reset();
        m_shared->pendingPayload.reset();
        m_shared->deliveryScheduled = false;
    }
    m_queue->start([shared = m_shared, token, path, onPayload = std::move(onPayload), onExit = std::move(onExit)] {
        Shared::watch(shared, token, path, onPayload, onExit);
    });
}

void MediaAdapterWatch::stop()
{
    QMutexLocker locker(&m_shared->lock);
    // Must come before the epoch is raised, or the token would no longer match and the loop would
    // sleep on until its timeout.
    if (m_shared->readerWake && m_shared->readerWake->token == m_shared->epoch)
        writeByte(m_shared->readerWake->descriptor);
    m_shared->readerWake.reset();
    m_shared->refreshInput.reset();
    ++m_shared->epoch;
    m_shared->active = false;
    m_shared->pendingPayload.reset();
    m_shared->deliveryScheduled = false;
    // Only killed here. The run holds its own reference to the process and waits for it in
    // endOfRun, so stop() returns without waiting.
    if (m_shared->process)
        m_shared->process->kill();
    m_shared->process.reset();
}

void MediaAdapterWatch::requestRefresh()
{
    QMutexLocker locker(&m_shared->lock);
    // Only a JavaScript run sets a refresh input, so for a Swift adapter this does nothing.
    if (m_shared->active && m_shared->refreshInput && m_shared->refreshInput->token == m_shared->epoch
        && m_shared->process)
        writeByte(m_shared->refreshInput->descriptor);
}

void MediaAdapterWatch::Shared::exited(const std::shared_ptr<Shared> &self, qint64 token,
                                       const std::optional<QString> &message, const ExitCallback &callback)
{
    onMainThread([self, token, message, callback] {
        {
            QMutexLocker locker(&self->lock);
            // Compared when the posted call runs, not when it is posted: a stop() or a restart in
            // between silences the old run's exit. The callback then runs without the lock, so it
            // may call start() again.
            if (self->epoch != token)
                return;
            self->active = false;
        }
        callback(message);
    });
}

// Joins bursts into one call. If three frames arrive before the main thread gets to run, the first
// schedules the hand-off, the other two only replace the pending frame, and the callback sees the
// third.
void MediaAdapterWatch::Shared::deliver(const std::shared_ptr<Shared> &self, QVariantMap frame, qint64 token,
                                        const PayloadCallback &callback)
{
    QMutexLocker locker(&self->lock);
    if (self->epoch != token || !self->active)
        return;
    self->pendingPayload = std::move(frame);
    if (self->deliveryScheduled)
        return; // the queued hand-off carries this newer frame
    self->deliveryScheduled = true;
    locker.unlock();
    onMainThread([self, token, callback] {
        std::optional<QVariantMap> taken;
        {
            QMutexLocker locker(&self->lock);
            // Only the epoch is checked, not `active`, so a last frame still reaches its callback
            // when the run ends by itself right after it.
            if (self->epoch != token)
                return;
            taken = std::exchange(self->pendingPayload, std::nullopt);
            self->deliveryScheduled = false;
        }
        if (taken)
            callback(*taken);
    });
}

// One whole run on the pool thread. Until the child is launched each failure reports and returns
// directly; from the poll loop on, every way out goes through endOfRun.
void MediaAdapterWatch::Shared::watch(const std::shared_ptr<Shared> &self, qint64 token, const QString &path,
                                      const PayloadCallback &onPayload, const ExitCallback &onExit)
{
    const auto report = [&](const std::optional<QString> &message) { exited(self, token, message, onExit); };
    // The comparison is case-sensitive: any suffix other than "js" is run as Swift.
    const bool javaScript = QFileInfo(path).suffix() == QLatin1StringView("js");

    if (!javaScript && !hasSwiftToolchain(self->programs)) {
        report(QStringLiteral("The optional Swift media adapter requires installed Xcode or Command Line Tools."));
        return;
    }

    // Wakes the loop: stop() writes to it.
    UniqueFd wakeRead, wakeWrite;
    {
        int fds[2] = {-1, -1};
        if (::pipe(fds) != 0) {
            report(QStringLiteral("Could not create the system media adapter wake pipe."));
            return;
        }
        wakeRead.reset(fds[0]);
        wakeWrite.reset(fds[1]);
        // Close-on-exec keeps both ends out of the child. The wake byte is never read: its
        // presence alone makes poll() return, and the loop then ends.
        if (!addDescriptorFlag(fds[0], FD_CLOEXEC) || !addDescriptorFlag(fds[1], FD_CLOEXEC)
            || !addStatusFlag(fds[1], O_NONBLOCK)) {
            report(QStringLiteral("Could not configure the system media adapter wake pipe."));
            self->clearDescriptor(self->readerWake, token);
            return;
        }
    }

    ChildProcess::Options options;
    const MediaProgram &program = javaScript ? self->programs.osascript : self->programs.swift;
    options.program = program.executable;
    options.arguments = program.leadingArguments;
    options.arguments += javaScript
        ? QStringList{QStringLiteral("-l"), QStringLiteral("JavaScript"), path, QStringLiteral("--watch")}
        : QStringList{QStringLiteral("-swift-version"), QStringLiteral("5"), path, QStringLiteral("--watch")};
    options.workingDirectory = QFileInfo(path).absolutePath();
    // The refresh channel is the JavaScript adapter's standard input.
    options.input = javaScript ? ChildProcess::Stream::socket : ChildProcess::Stream::null;
    options.output = ChildProcess::Stream::pipe;
    options.error = ChildProcess::Stream::null;

    std::shared_ptr<ChildProcess> process;
    {
        QMutexLocker locker(&self->lock);
        // A stop() during the queue wait or the toolchain probe ends the run here, before any
        // child exists, and without a report.
        if (self->epoch != token || !self->active)
            return;
        self->readerWake = TokenDescriptor{token, wakeWrite.get()};
        // Launched under the lock: a stop() that comes first makes the run give up before it,
        // one that comes later finds the process and kills it.
        std::optional<ChildProcess> started = ChildProcess::start(options);
        if (!started) {
            self->readerWake.reset();
            locker.unlock();
            report(QStringLiteral("Could not start the system media adapter."));
            return;
        }
        process = std::make_shared<ChildProcess>(std::move(*started));
        if (javaScript) {
            if (!addStatusFlag(process->input().get(), O_NONBLOCK)) {
                // The process is not in Shared yet, so stop() could not reach it: it has to be
                // killed and waited for here.
                self->readerWake.reset();
                locker.unlock();
                process->kill();
                process->wait();
                report(QStringLiteral("Could not configure the media refresh writer."));
                return;
            }
            self->refreshInput = TokenDescriptor{token, process->input().get()};
        }
        self->process = process;
    }

    std::optional<QString> message;
    // Ends the child if it still runs, waits for it, and reports only when the run is still the
    // current one. The process and the wake pipe outlive this call, so their descriptors are still
    // open while the slots are cleared.
    const auto endOfRun = [&] {
        if (process->isRunning())
            process->kill();
        const ChildProcess::Exit exit = process->wait();
        {
            QMutexLocker locker(&self->lock);
            if (self->epoch == token) {
                self->process.reset();
                locker.unlock();
                // A message set by the loop names the cause and wins; the exit status counts only
                // when there is none.
                if (!message && !exit.clean())
                    message = QStringLiteral("The system media adapter stopped unexpectedly.");
                report(message);
            }
        }
        // Cleared under the lock before they close, so no byte goes to a closed or reused number.
        self->clearDescriptor(self->refreshInput, token);
        self->clearDescriptor(self->readerWake, token);
    };

    const int output = process->output().get();
    if (!addStatusFlag(output, O_NONBLOCK)) {
        message = QStringLiteral("Could not configure the system media adapter response pipe.");
        endOfRun();
        return;
    }

    MediaAdapterFrames frames;
    std::vector<char> readBuffer(ReadBufferSize);
    // The frame handed on last. The adapter sends an unchanged frame again now and then to show
    // it lives; that repeat is noted here and wakes no one.
    std::optional<QVariantMap> handedOn;

    for (;;) {
        double lastFrameAt = 0;
        double timeout = 0;
        {
            QMutexLocker locker(&self->lock);
            if (self->epoch != token || !self->active)
                break;
            lastFrameAt = self->lastFrameAt;
            // Two limits: one for the wait for the first frame, one for the gap after any later
            // frame, repeats included.
            timeout = std::chrono::duration<double>(self->receivedFrame ? self->timing.nextFrame
                                                                        : self->timing.firstFrame)
                          .count();
        }
        const double remaining = lastFrameAt + timeout - uptimeNow();
        if (remaining <= 0) {
            message = QStringLiteral("The system media adapter stopped answering before the timeout.");
            break;
        }
        const bool running = process->isRunning();
        // Rounded up so that 0.0004 seconds left wait 1 ms instead of spinning at 0. Once the
        // child has ended nothing more will come, so poll() only looks at what is already there.
        const int pollTimeout = running ? int(std::min(std::ceil(remaining * 1000), 2147483647.0)) : 0;

        // The process descriptor stands in for a termination handler: it wakes the loop when the
        // adapter ends.
        std::array<pollfd, 3> entries{pollfd{output, POLLIN | POLLHUP, 0}, pollfd{wakeRead.get(), POLLIN | POLLHUP, 0},
                                      pollfd{process->processDescriptor(), POLLIN, 0}};
        const int ready = ::poll(entries.data(), entries.size(), pollTimeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            message = QStringLiteral("Could not poll the system media adapter response.");
            break;
        }
        if (ready == 0) {
            // The wait ran out while the child lives: the top of the loop decides whether that is
            // a timeout. With the child gone and nothing left to read, the run is over.
            if (running)
                continue;
            break;
        }
        {
            QMutexLocker locker(&self->lock);
            if (self->epoch != token || !self->active)
                break;
        }
        if (((entries[0].revents | entries[1].revents) & (POLLERR | POLLNVAL)) != 0) {
            message = QStringLiteral("Could not poll the system media adapter response.");
            break;
        }
        // Output goes first: when the child has ended but its last bytes are still in the pipe,
        // they are read before the process descriptor may end the loop.
        if (entries[0].revents == 0) {
            if (entries[1].revents != 0 || entries[2].revents != 0)
                break;
            continue;
        }

        const ssize_t count = ::read(output, readBuffer.data(), readBuffer.size());
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            message = QStringLiteral("Could not read the system media adapter response.");
            break;
        }
        message = frames.append(readBuffer.data(), qsizetype(count), [&](QVariantMap frame) {
            {
                QMutexLocker locker(&self->lock);
                if (self->epoch != token)
                    return;
                const double now = uptimeNow();
                // Measured against the frame before, so it must be computed before lastFrameAt
                // moves. With a lifetime of, say, 10 seconds, an equal frame after 4 seconds is a
                // repeat, while one after 12 seconds is handed on again.
                const bool lapsed = now - self->lastFrameAt
                    > std::chrono::duration<double>(self->timing.frameLifetime).count();
                self->lastFrameAt = now;
                self->receivedFrame = true;
                // The frames compared already carry their artwork, so a frame sent without its
                // artwork data still equals the one before it.
                if (handedOn == frame && !lapsed) {
                    self->lastRepeatAt = now;
                    return;
                }
                self->lastRepeatAt.reset();
            }
            // Used by this thread alone, so it needs no lock. Copied before the frame is moved
            // away.
            handedOn = frame;
            deliver(self, std::move(frame), token, onPayload);
        });
        if (message)
            break;
    }
    endOfRun();
}

// Asks xcode-select for the developer directory and looks for the Swift compiler in it. Failing to
// start, an unclean exit, empty output or invalid UTF-8 all count as no toolchain.
bool MediaAdapterWatch::hasSwiftToolchain(const MediaPrograms &programs)
{
    ChildProcess::Options options;
    options.program = programs.xcodeSelect.executable;
    options.arguments = programs.xcodeSelect.leadingArguments + QStringList{QStringLiteral("--print-path")};
    std::optional<ChildProcess> process = ChildProcess::start(options);
    if (!process)
        return false;
    // The watchdog: a probe still running after 2 seconds is killed.
    pollfd entry{process->processDescriptor(), POLLIN, 0};
    const auto deadline = uptimeNow() + std::chrono::duration<double>(ToolchainWatchdog).count();
    for (;;) {
        const double left = deadline - uptimeNow();
        if (left <= 0) {
            process->kill();
            break;
        }
        const int ready = ::poll(&entry, 1, int(std::ceil(left * 1000)));
        // An interrupted poll goes round again with the time that is left. Any other error leaves
        // the loop too, and wait() below then settles the result.
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
    }
    if (!process->wait().clean())
        return false;
    // The child has ended: whatever it wrote is in the pipe.
    QByteArray output(ToolchainOutputLimit, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < output.size()) {
        const ssize_t count = ::read(process->output().get(), output.data() + total,
                                     std::size_t(output.size() - total));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            break;
        total += count;
    }
    output.truncate(total);
    if (output.isEmpty())
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        return false;
    // The printed path ends in a newline, which would otherwise become part of the directory name.
    const QString directory = text.trimmed();
    if (directory.isEmpty())
        return false;
    const auto executable = [&directory](const char *relative) {
        const QFileInfo info(QDir(directory).filePath(QLatin1StringView(relative)));
        return info.isFile() && info.isExecutable();
    };
    // The Command Line Tools keep the compiler directly under usr/bin, Xcode inside its default
    // toolchain.
    return executable("usr/bin/swift-frontend")
        || executable("Toolchains/XcodeDefault.xctoolchain/usr/bin/swift-frontend");
}
