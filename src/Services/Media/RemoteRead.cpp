/*
 * Collects the answers of one read and hands a single result to its completion, on the last answer
 * or on the timeout, whichever comes first. Before answers arrive, pending must hold the number
 * expected. cancel() drops the completion without calling it.
 */
#include "Services/Media/RemoteRead.h"

RemoteRead::RemoteRead(SourceCheck validatesSource, Scheduler &scheduler, Completion completion)
    : m_validatesSource(std::move(validatesSource)),
      m_scheduler(scheduler),
      m_completion(std::move(completion))
{
}

void RemoteRead::cancel()
{
    m_timeout.cancel();
    m_completion = nullptr;
}

void RemoteRead::armTimeout()
{
    std::weak_ptr<RemoteRead> weak = weak_from_this();
    m_timeout = m_scheduler.after(Timeout, [weak] {
        if (const auto read = weak.lock())
            read->finish(true);
    });
}

void RemoteRead::answered()
{
    --pending;
    if (pending < 1)
        finish(false);
}

void RemoteRead::finish(bool timedOut)
{
    if (!m_completion)
        return;
    const bool valid = m_validatesSource(bundleID, pid);

    RemoteResult result;
    if (valid) {
        // The fallback stands in for missing or empty info, also when the timeout ends the read
        // early.
        result.info = info && !info->isEmpty() ? info : fallback;
        result.pid = pid;
        result.isPlaying = isPlaying;
        result.bundleID = bundleID;
        result.supportsSeek = supportsSeek;
        result.enabledCommands = enabledCommands;
        result.supportedPlaybackSpeeds = supportedPlaybackSpeeds;
        result.canValidateSeekItem = canValidateSeekItem;
        if (readError)
            result.error.emplace(*readError);
    } else {
        result.error.emplace(sourceChangedText());
    }
    result.timedOut = timedOut;
    result.adapter = false;
    result.denied = denied;

    // Moved out first, because cancel() clears the member. With it empty, a late answer that calls
    // finish() again returns at once.
    Completion completion = std::move(m_completion);
    cancel();
    // The completion may drop the last reference to this read.
    const auto keepAlive = shared_from_this();
    completion(result);
}
