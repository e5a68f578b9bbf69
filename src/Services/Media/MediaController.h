#pragma once

#include "Base/Scheduler.h"
#include "Models/MediaState.h"
#include "Platform/Platform.h"
#include "Services/Media/MediaArtworkDownload.h"
#include "Services/Media/MediaArtworkRoads.h"
#include "Services/Media/MediaCommands.h"
#include "Services/Media/MediaGeneration.h"
#include "Services/Media/MediaNowPlaying.h"
#include "Services/Media/MediaReadChain.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ArtworkCache;
class MediaScripts;
class PlaybackClock;
struct MediaScriptTrack;
struct HUD;

// The now-playing engine: reads what the system plays through a chain of readers (the private
// framework first) and publishes it as one MediaState. The playback clock carries the position
// between snapshots, so a change of elapsed time alone publishes nothing. Commands go to the
// reader that produced the state, after checking that the state still describes what plays.
// Composed of the record (MediaNowPlaying), the read chain (MediaReadChain), the commands
// (MediaCommands) and the artwork roads (MediaArtworkRoads); this owner wires them together.
// Main thread only; every asynchronous step carries the generation it started in and is dropped
// once the controller stopped, restarted or changed its preferred player.
class MediaController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaController)
public:
    // The readers, in the order the chain tries them.
    using Backend = MediaNowPlaying::Backend;
    // The transport commands.
    using Command = MediaCommands::Command;

    // Seconds an adapter frame stays usable.
    static constexpr double AdapterFrameLifetime = MediaReadChain::AdapterFrameLifetime;

    // `clock`, `scheduler` and the services in `platform` must outlive the controller.
    MediaController(const Clock &clock, Scheduler &scheduler, const Platform &platform, QObject *parent = nullptr);
    ~MediaController() override;

    const MediaState &state() const { return m_nowPlaying->state(); }
    PlaybackClock &playback() const { return m_nowPlaying->playback(); }
    // The time the controller runs on; its views time their own motion by it too.
    const Clock &clock() const { return m_clock; }
    Scheduler &scheduler() const { return m_scheduler; }
    // The user-facing error; a write publishes only a different value.
    std::optional<QString> errorMessage() const { return m_nowPlaying->errorMessage(); }
    std::optional<QString> lastError() const { return m_nowPlaying->errorMessage(); }
    void setLastError(const std::optional<QString> &message) { m_nowPlaying->setLastError(message); }
    // The error is Open Player's own reason (MediaNowPlaying::openPlayerFailed).
    bool openPlayerFailed() const { return m_nowPlaying->openPlayerFailed(); }

    // "system", "music" or "spotify". A different value starts over with an empty state.
    QString preferredSource() const { return m_reading->preferredSource(); }
    void setPreferredSource(const QString &source) { m_reading->setPreferredSource(source); }

    // (Re)starts reading: private interfaces allowed, player scripts allowed.
    void start(bool privateAPIs, bool appleScript) { m_reading->start(privateAPIs, appleScript); }
    // Stops every timer, read and helper, and clears the state and the error.
    void stop() { m_reading->stop(); }
    // One refresh pass, or one follow-up pass when a pass is in flight; only while running.
    void refresh() { m_reading->refresh(); }
    // A refresh the user asked for; only while running.
    void refreshFromUser() { m_reading->refreshFromUser(); }
    bool isRunning() const { return m_generation.running; }
    std::optional<Backend> backend() const { return m_nowPlaying->backend(); }

    // --- Commands. A refusal publishes its reason in lastError.
    void playPause() { m_commands->send(Command::playPause); }
    void next() { m_commands->send(Command::next); }
    void previous() { m_commands->send(Command::previous); }
    // `target` is the seekTarget the caller saw (none skips that check). Whether it was sent.
    bool seek(double position, const std::optional<QString> &target) { return m_commands->seek(position, target); }
    // `source` and `itemID` are the sourceBundleIdentifier and contentItemIdentifier the caller
    // saw. Whether the change was sent.
    bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID)
    {
        return m_commands->setPlaybackSpeed(speed, source, itemID);
    }
    void copyLink() { m_commands->copyLink(); }
    void openPlayer() { m_commands->openPlayer(); }
    void toggleShuffle() { m_commands->toggleShuffle(); }
    void cycleRepeat() { m_commands->cycleRepeat(); }
    void toggleFavorite() { m_commands->toggleFavorite(); }
    // Asks the system for Automation access to the running players, letting it ask the user.
    void requestAppleScriptAccess() { m_commands->requestAppleScriptAccess(); }

    // A player's read-script answer (MediaScriptTrack.h).
    using ScriptTrack = MediaScriptTrack;

    // --- Artwork (MediaArtworkRoads)
    static std::optional<QByteArray> artwork(const std::optional<QByteArray> &bytes)
    {
        return MediaArtworkRoads::artwork(bytes);
    }
    static std::optional<QByteArray> appleScriptData(const QByteArray &printed)
    {
        return MediaArtworkRoads::appleScriptData(printed);
    }
    static QString musicArtworkScript(const std::optional<QString> &trackID)
    {
        return MediaArtworkRoads::musicArtworkScript(trackID);
    }
    // Where artwork downloads may come from; the streaming player's image host unless a test
    // points it at a loopback stub.
    const MediaArtworkDownload::Host &artworkHost() const { return m_artwork->host(); }
    void setArtworkHost(const MediaArtworkDownload::Host &host) { m_artwork->setHost(host); }
    // The views' thumbnail cache, shared by every view that shows this controller's artwork.
    ArtworkCache &artworkCache() const { return m_artwork->cache(); }

    // The pieces, for what needs one of them alone.
    MediaNowPlaying &nowPlaying() const { return *m_nowPlaying; }
    MediaReadChain &reading() const { return *m_reading; }
    MediaCommands &commands() const { return *m_commands; }
    MediaArtworkRoads &artworkRoads() const { return *m_artwork; }

    // Set by the store; this controller never invokes it.
    std::function<void(const HUD &)> onHUD;

    // Seconds between polls while something is available, and while nothing is.
    static constexpr std::chrono::seconds PlayingPoll = MediaReadChain::PlayingPoll;
    static constexpr std::chrono::seconds IdlePoll = MediaReadChain::IdlePoll;

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const MediaState &state);
    void errorMessageChanged(const std::optional<QString> &errorMessage);
    void openPlayerFailedChanged(bool openPlayerFailed);

private:
    const Clock &m_clock;
    Scheduler &m_scheduler;
    MediaGeneration m_generation;
    // Declared in the order they depend on each other; they go in reverse.
    std::unique_ptr<MediaScripts> m_scripts;
    std::unique_ptr<MediaNowPlaying> m_nowPlaying;
    std::unique_ptr<MediaArtworkRoads> m_artwork;
    std::unique_ptr<MediaReadChain> m_reading;
    std::unique_ptr<MediaCommands> m_commands;
};
