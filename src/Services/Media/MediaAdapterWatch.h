#pragma once

#include "Services/Media/MediaAdapterFrames.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
struct MediaPrograms;

// Keeps one watch-mode process of the packaged media adapter running on a worker thread of its
// own, reads its output as frames (MediaAdapterFrames) and hands the newest one to the owner
// on the main thread, unless it equals the one handed on before; reports once how a run ended. A run is bound to the run counter taken when
// it started: after stop() nothing of it (frames, end report) has any effect. It never restarts
// a process by itself.
class MediaAdapterWatch final
{
public:
    using PayloadCallback = std::function<void(const QVariantMap &frame)>;
    // None for a clean end, else the message.
    using ExitCallback = std::function<void(const std::optional<QString> &message)>;

    // The deadlines of a run; tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds firstFrame{12'000};
        std::chrono::milliseconds nextFrame{45'000};
        // How long the owner counts a frame as current (MediaReadChain::AdapterFrameLifetime). An
        // unchanged frame that comes later than this is handed on again: the owner may have let
        // the first one go.
        std::chrono::milliseconds frameLifetime{35'000};
    };

    // Frame lines of this many bytes and more (newline included) end the run.
    static constexpr qsizetype OutputLimit = MediaAdapterFrames::OutputLimit;
    static constexpr qsizetype MaximumPropertyListBytes = MediaAdapterFrames::MaximumPropertyListBytes;
    static constexpr qsizetype MaximumArtworkBytes = MediaAdapterFrames::MaximumArtworkBytes;

    // `programs` must outlive the supervisor.
    explicit MediaAdapterWatch(const MediaPrograms &programs);
    MediaAdapterWatch(const MediaPrograms &programs, Timing timing);
    // Stops the current run and waits for its thread to finish with it.
    ~MediaAdapterWatch();
    MediaAdapterWatch(const MediaAdapterWatch &) = delete;
    MediaAdapterWatch &operator=(const MediaAdapterWatch &) = delete;

    // Starts a run of the adapter file at `path` unless one is active. Both callbacks run on the
    // main thread; every frame a run accepted reaches onPayload before its onExit.
    void start(const QString &path, PayloadCallback onPayload, ExitCallback onExit);
    // Ends the current run at once and silently. Safe when idle.
    void stop();
    // Asks a running JavaScript adapter for a fresh frame; nothing otherwise.
    void requestRefresh();
    // A run has started and its end has not been reported on the main thread yet.
    bool isActive() const;
    // An unchanged frame within the frame lifetime is not handed on again: how many seconds ago
    // the active run last sent again the frame it handed on last, so the owner can count it as
    // current; none when it has not since.
    std::optional<double> repeatAge() const;

    // One frame line or one one-shot reply as a frame dictionary (MediaAdapterFrames::payload).
    static std::optional<QVariantMap> payload(const QByteArray &bytes) { return MediaAdapterFrames::payload(bytes); }
    // Whether a developer toolchain that runs the Swift adapter is installed. Blocks up to about
    // 2 seconds; never cached.
    static bool hasSwiftToolchain(const MediaPrograms &programs);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QThreadPool> m_queue;
};
