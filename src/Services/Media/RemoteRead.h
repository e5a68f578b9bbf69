#pragma once

#include "Base/Scheduler.h"
#include "Services/Media/RemoteResult.h"

#include <functional>
#include <memory>
#include <optional>

// One read of the private framework in flight: gathers the asynchronous answers, bounds them by
// a 2-second timeout and delivers exactly one result, unless cancelled first. Main thread only.
class RemoteRead final : public std::enable_shared_from_this<RemoteRead>
{
public:
    using Completion = std::function<void(const RemoteResult &)>;
    // Whether the source the answers came from is still the current one; false once the
    // binding that started the read is gone.
    using SourceCheck = std::function<bool(const std::optional<QString> &bundleID, const std::optional<qint32> &pid)>;

    static constexpr std::chrono::milliseconds Timeout{2000};
    static QString sourceChangedText() { return QStringLiteral("The active source changed during the metadata read."); }

    RemoteRead(SourceCheck validatesSource, Scheduler &scheduler, Completion completion);

    // Drops the timeout and the completion; nothing is delivered afterwards.
    void cancel();
    // Builds the result and delivers it; later calls deliver nothing.
    void finish(bool timedOut);
    void armTimeout();

    // Answers awaited.
    int pending = 0;
    std::optional<QVariantMap> info;
    std::optional<qint32> pid;
    std::optional<bool> isPlaying;
    bool supportsSeek = false;
    bool canValidateSeekItem = false;
    QSet<QString> enabledCommands;
    QList<double> supportedPlaybackSpeeds;
    std::optional<QString> readError;
    bool denied = false;
    std::optional<QVariantMap> fallback;
    std::optional<QString> bundleID;

    // Lowers `pending` and finishes after the last answer.
    void answered();
    bool isFinished() const { return !m_completion; }

private:
    SourceCheck m_validatesSource;
    Scheduler &m_scheduler;
    Completion m_completion;
    ScheduledTask m_timeout;
};
