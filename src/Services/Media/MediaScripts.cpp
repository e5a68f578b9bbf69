/*
 * Queues requests on a one-thread pool, where each becomes a child process whose output is
 * collected and handed to the main thread. A request takes a token when it is made, and the worker
 * compares that token with the counters in Shared around and during a run. cancelAll() advances
 * one counter and selectItem() the other, so stale work is recognised by comparison rather than
 * removed from the queue. run() checks the Automation permission before execute(), runAdapter()
 * goes straight to execute(), and authorize() uses the same queue for the permission question
 * alone.
 */
#include "Services/Media/MediaScripts.h"

#include "Platform/Automation.h"
#include "Platform/ChildProcess.h"
#include "Platform/MediaPrograms.h"
#include "Services/Media/MediaAdapterWatch.h"
#include "Services/Media/MediaThreads.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMutex>
#include <QtCore/QScopeGuard>
#include <QtCore/QStringDecoder>
#include <QtCore/QThreadPool>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int PollMilliseconds = 100;
constexpr auto ExitSleep = std::chrono::milliseconds(20);
constexpr qsizetype ErrorTextCharacters = 500;

using MediaThreads::onMainThread;
using MediaThreads::ReadBufferSize;
using MediaThreads::uptimeNow;

using Failure = MediaScripts::Failure;
using Result = MediaScripts::Result;

// A run that was cancelled: its token is stale, so the result is dropped before anyone sees it.
Failure cancelled() { return Failure{QStringLiteral("The media request was cancelled.")}; }

} // namespace

// Held by shared_ptr in the runner and in each queued job, so jobs can use it from the worker
// thread. The const members are read without the lock; the fields declared after it are touched
// only while it is held.
struct MediaScripts::Shared
{
    Shared(const MediaPrograms &programs, Automation *automation, BundleInfo bundle, Timing timing)
        : programs(programs),
          automation(automation),
          bundle(std::move(bundle)),
          timing(timing)
    {
    }

    const MediaPrograms &programs;
    Automation *const automation;
    const BundleInfo bundle;
    const Timing timing;

    mutable QMutex lock;
    qint64 epoch = 0;
    qint64 itemEpoch = 0;
    QString selectedItem;
    std::shared_ptr<ChildProcess> process;

    // A token without an item epoch depends on the epoch alone. With epoch 3 and item epoch 7, the
    // token {3, 7} goes stale when either counter moves, {3, none} only after cancelAll().
    bool isCurrent(const Token &token) const
    {
        QMutexLocker locker(&lock);
        return token.epoch == epoch && (!token.itemEpoch || *token.itemEpoch == itemEpoch);
    }

    std::optional<QString> permissionError(qint32 pid, bool prompt) const;
    Result execute(const QString &source, const QString &language, const Token &token, const QString &adapterPath,
                   const QStringList &adapterArguments);
};

MediaScripts::MediaScripts(const MediaPrograms &programs, Automation *automation, BundleInfo bundle)
    : MediaScripts(programs, automation, std::move(bundle), Timing())
{
}

MediaScripts::MediaScripts(const MediaPrograms &programs, Automation *automation, BundleInfo bundle, Timing timing)
    : m_shared(std::make_shared<Shared>(programs, automation, std::move(bundle), timing)),
      m_queue(std::make_unique<QThreadPool>())
{
    // At most one child at a time, in the order the requests came.
    m_queue->setMaxThreadCount(1);
    // A negative expiry keeps the worker thread alive between requests instead of ending it when
    // idle.
    m_queue->setExpiryTimeout(-1);
}

MediaScripts::~MediaScripts()
{
    // Cancelling comes before waiting: queued jobs then return at their first check and the
    // running child is killed, so the wait does not last for whole scripts.
    cancelAll();
    m_queue->waitForDone();
}

void MediaScripts::cancelAll()
{
    QMutexLocker locker(&m_shared->lock);
    // Advancing the epoch outdates every token given out so far, including those of jobs still
    // waiting in the queue.
    ++m_shared->epoch;
    if (m_shared->process)
        m_shared->process->kill();
    m_shared->process.reset();
}

void MediaScripts::selectItem(const QString &identity)
{
    QMutexLocker locker(&m_shared->lock);
    if (m_shared->selectedItem == identity)
        return;
    m_shared->selectedItem = identity;
    // Going from A to B and back to A adds two, so a token taken for the first A stays stale. No
    // child is killed here; execute() sees the change at its next check.
    ++m_shared->itemEpoch;
}

std::optional<MediaScripts::Token> MediaScripts::token(const std::optional<QString> &expectedItem) const
{
    QMutexLocker locker(&m_shared->lock);
    if (!expectedItem)
        return Token{m_shared->epoch, std::nullopt};
    // With no item selected, a bound request gets no token, even when it expects an empty
    // identity.
    if (m_shared->selectedItem.isEmpty() || m_shared->selectedItem != *expectedItem)
        return std::nullopt;
    return Token{m_shared->epoch, m_shared->itemEpoch};
}

void MediaScripts::run(qint32 pid, const QString &source, const QString &language,
                       const std::optional<QString> &expectedItem, Completion completion)
{
    const std::optional<Token> ticket = token(expectedItem);
    if (!ticket)
        return;
    m_queue->start([shared = m_shared, pid, source, language, token = *ticket, completion = std::move(completion)] {
        // The request may have waited behind others, so its token is checked before the permission
        // query and again once the result is in.
        if (!shared->isCurrent(token))
            return;
        Result result;
        // Prompting is left to authorize(); here missing consent becomes the failure text.
        if (const std::optional<QString> message = shared->permissionError(pid, false))
            result = Failure{*message};
        else
            result = shared->execute(source, language, token, QString(), {});
        if (!shared->isCurrent(token))
            return;
        onMainThread([result, completion] { completion(result); });
    });
}

void MediaScripts::runAdapter(const QString &path, const QStringList &arguments,
                              const std::optional<QString> &expectedItem, Completion completion)
{
    const std::optional<Token> ticket = token(expectedItem);
    if (!ticket)
        return;
    m_queue->start([shared = m_shared, path, arguments, token = *ticket, completion = std::move(completion)] {
        if (!shared->isCurrent(token))
            return;
        Result result = shared->execute(QString(), QString(), token, path, arguments);
        if (!shared->isCurrent(token))
            return;
        onMainThread([result, completion] { completion(result); });
    });
}

void MediaScripts::authorize(qint32 pid, std::function<void(const std::optional<QString> &message)> completion)
{
    const Token ticket = *token(std::nullopt);
    m_queue->start([shared = m_shared, pid, ticket, completion = std::move(completion)] {
        if (!shared->isCurrent(ticket))
            return;
        const std::optional<QString> message = shared->permissionError(pid, true);
        onMainThread([message, completion] { completion(message); });
    });
}

std::optional<QString> MediaScripts::permissionError(qint32 pid, bool prompt) const
{
    return m_shared->permissionError(pid, prompt);
}

std::optional<QString> MediaScripts::Shared::permissionError(qint32 pid, bool prompt) const
{
    if (!bundle.string(QStringLiteral("NSAppleEventsUsageDescription")))
        return QStringLiteral("The app bundle needs NSAppleEventsUsageDescription before it can use the AppleScript "
                              "fallback.");
    const int status = automation ? automation->determinePermission(pid, prompt) : Automation::ProcessNotFound;
    switch (status) {
    case Automation::Granted:
        return std::nullopt;
    case Automation::ProcessNotFound:
        return QStringLiteral("The media application has quit.");
    case Automation::NotPermitted:
        return QStringLiteral("Automation access was denied. Allow Tessaryn in System Settings > Privacy & Security "
                              "> Automation.");
    case Automation::WouldRequireConsent:
        return QStringLiteral("Automation access is not granted. Use Enable Automation to request access to Music "
                              "or Spotify.");
    default:
        return QStringLiteral("Could not check Automation permission (macOS error %1).").arg(status);
    }
}

Result MediaScripts::Shared::execute(const QString &source, const QString &language, const Token &token,
                                     const QString &adapterPath, const QStringList &adapterArguments)
{
    const bool adapter = !adapterPath.isEmpty();
    // The file suffix picks the interpreter: "swift" goes to the Swift program, anything else to
    // osascript as JavaScript.
    const bool swift = adapter && QFileInfo(adapterPath).suffix() == QLatin1StringView("swift");
    if (swift && !MediaAdapterWatch::hasSwiftToolchain(programs))
        return Failure{
            QStringLiteral("The optional Swift media adapter requires installed Xcode or Command Line Tools.")};

    ChildProcess::Options options;
    const MediaProgram &program = swift ? programs.swift : programs.osascript;
    options.program = program.executable;
    options.arguments = program.leadingArguments;
    if (!adapter) {
        options.arguments += {QStringLiteral("-l"), language, QStringLiteral("-e"), source};
    } else {
        // Interpreter options stand before the file and the adapter's own arguments after it,
        // because both interpreters hand the script what follows its file name.
        options.arguments += swift ? QStringList{QStringLiteral("-swift-version"), QStringLiteral("5"), adapterPath}
                                   : QStringList{QStringLiteral("-l"), QStringLiteral("JavaScript"), adapterPath};
        options.arguments += adapterArguments;
        options.workingDirectory = QFileInfo(adapterPath).absolutePath();
    }
    options.output = ChildProcess::Stream::pipe;
    // An adapter reports its errors on standard output, so its error stream is discarded and only
    // one pipe is read below.
    options.error = adapter ? ChildProcess::Stream::null : ChildProcess::Stream::pipe;

    std::shared_ptr<ChildProcess> process;
    {
        // Launched under the lock: cancelAll() either comes first (no launch) or finds it and kills it.
        QMutexLocker locker(&lock);
        // This repeats the test of isCurrent() because the lock is already held and QMutex is not
        // recursive: calling it here would deadlock.
        if (token.epoch != epoch || (token.itemEpoch && *token.itemEpoch != itemEpoch))
            return cancelled();
        int error = 0;
        std::optional<ChildProcess> started = ChildProcess::start(options, &error);
        if (!started)
            return Failure{QStringLiteral("The media helper could not be started: ") + qt_error_string(error)};
        process = std::make_shared<ChildProcess>(std::move(*started));
        this->process = process;
    }
    // Every way out kills and reaps the child and lets go of it.
    const auto cleanUp = qScopeGuard([this, &process] {
        if (process->isRunning())
            process->kill();
        process->wait();
        QMutexLocker locker(&lock);
        // cancelAll() may have cleared the field already, so it is reset only while it still names
        // this child.
        if (this->process == process)
            this->process.reset();
    });

    std::array<UniqueFd *, 2> ends{&process->output(), &process->error()};
    const std::size_t count = adapter ? 1 : 2;
    for (std::size_t i = 0; i < count; ++i) {
        // poll() can report a pipe ready and read() still find nothing. Non-blocking pipes turn
        // that into EAGAIN instead of a stall past the deadline.
        const int flags = ::fcntl(ends[i]->get(), F_GETFL);
        if (flags < 0 || ::fcntl(ends[i]->get(), F_SETFL, flags | O_NONBLOCK) != 0)
            return Failure{QStringLiteral("Could not configure the media response pipes.")};
    }

    const std::array<qsizetype, 2> limits{MediaScripts::OutputLimit, MediaScripts::ErrorOutputLimit};
    std::array<QByteArray, 2> buffers;
    std::array<bool, 2> open{true, !adapter};
    std::vector<char> readBuffer(ReadBufferSize);
    // One deadline covers both the reading loop and the wait for the exit, so with the default
    // timing a script has 4 seconds for the two together.
    const double deadline = uptimeNow()
        + std::chrono::duration<double>(adapter ? timing.adapter : timing.script).count();
    const QString timedOut = QStringLiteral("The media request timed out.");

    while (open[0] || open[1]) {
        if (!isCurrent(token))
            return cancelled();
        if (uptimeNow() >= deadline)
            return Failure{timedOut};
        // Open pipes are packed to the front, and index maps each entry back to its stream. Once
        // the output has closed, entries[0] is the error pipe and index[0] is 1.
        std::array<pollfd, 2> entries{};
        std::array<std::size_t, 2> index{};
        nfds_t watched = 0;
        for (std::size_t i = 0; i < 2; ++i) {
            if (open[i]) {
                entries[watched] = pollfd{ends[i]->get(), POLLIN | POLLHUP, 0};
                index[watched++] = i;
            }
        }
        const int ready = ::poll(entries.data(), watched, PollMilliseconds);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return Failure{QStringLiteral("Could not poll the media response pipes.")};
        }
        if (ready == 0) {
            // A process started by the child can hold the pipe open after the child has exited, so
            // end of file may not come. A quiet interval with the child gone therefore ends the
            // reading.
            if (!process->isRunning())
                break;
            continue;
        }
        for (nfds_t e = 0; e < watched; ++e) {
            if (entries[e].revents == 0)
                continue;
            const std::size_t i = index[e];
            const ssize_t got = ::read(ends[i]->get(), readBuffer.data(), readBuffer.size());
            if (got == 0) {
                open[i] = false;
                continue;
            }
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return Failure{QStringLiteral("Could not read the media response.")};
            }
            // Checked before appending, so a buffer never grows past its cap, though it may reach
            // it. With 65,000 error bytes held, 536 more fit the limit of 65,536 and 537 fail the
            // run.
            if (buffers[i].size() + got > limits[i])
                return Failure{i == 0 ? QStringLiteral("The player exceeded the media output limit.")
                                      : QStringLiteral("The player exceeded the media error output limit.")};
            buffers[i].append(readBuffer.data(), qsizetype(got));
        }
    }
    // Closed pipes do not mean that the child has exited, so the token and the deadline still
    // apply while it ends.
    while (process->isRunning()) {
        if (!isCurrent(token))
            return cancelled();
        if (uptimeNow() >= deadline)
            return Failure{timedOut};
        std::this_thread::sleep_for(ExitSleep);
    }

    const ChildProcess::Exit exit = process->wait();
    if (exit.clean())
        return buffers[0];
    if (adapter) {
        const std::optional<QVariantMap> reply = MediaAdapterWatch::payload(buffers[0].trimmed());
        const QVariant error = reply ? reply->value(QStringLiteral("error")) : QVariant();
        // A failed adapter may still have printed a reply with a text under "error", which becomes
        // the message; a missing or non-text value falls through to the general one.
        if (error.typeId() == QMetaType::QString)
            return Failure{error.toString()};
        return Failure{
            QStringLiteral("The optional Swift adapter requires a working Xcode or Command Line Tools installation.")};
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Converting to QString is what runs the decoder, so hasError() has to come after it. One
    // invalid byte sequence discards the whole text.
    QString errorText = decoder.decode(buffers[1]);
    if (decoder.hasError())
        errorText.clear();
    errorText = errorText.trimmed();
    if (exit.signalled)
        return Failure{QStringLiteral("The media AppleScript request timed out or was cancelled.")};
    return Failure{QStringLiteral("The player rejected the AppleScript request: ")
                   + errorText.left(ErrorTextCharacters)};
}
