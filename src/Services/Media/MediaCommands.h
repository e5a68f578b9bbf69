#pragma once

#include "Platform/NowPlayingRecord.h"
#include "Platform/Platform.h"
#include "Services/Media/MediaNowPlaying.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

class MediaReadChain;
class MediaRemote;
class MediaScripts;
class NowPlayingSource;
struct MediaGeneration;

// The playback commands, each routed to the reader that produced the published record (the host's
// own now-playing source, the private framework, a one-shot adapter run or a player script) after checking that the record
// still describes what plays. A refusal publishes its reason as the record's error. Main thread
// only.
class MediaCommands final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaCommands)
public:
    // The transport commands.
    enum class Command { playPause, next, previous };

    // Every reference must outlive the commands, as must the services in `platform`.
    MediaCommands(const Platform &platform, MediaScripts &scripts, const MediaGeneration &generation,
                  MediaNowPlaying &nowPlaying, MediaReadChain &reading, QObject *parent = nullptr);
    ~MediaCommands() override;

    void send(Command command);
    // `target` is the seekTarget the caller saw (none skips that check). Whether it was sent.
    bool seek(double position, const std::optional<QString> &target);
    // `source` and `itemID` are the sourceBundleIdentifier and contentItemIdentifier the caller
    // saw. Whether the change was sent.
    bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID);
    void copyLink();
    void openPlayer();
    void toggleShuffle();
    void cycleRepeat();
    void toggleFavorite();
    // Asks the system for Automation access to the running players, letting it ask the user.
    void requestAppleScriptAccess();

private:
    // A command to the host's own source, once its record is still the published one's: none
    // when sent, else the reason; `refusal` is said where the player does not take it (a general
    // text when empty).
    std::optional<QString> sendToSource(NowPlayingSource &source, NowPlayingCommand::Kind kind,
                                        const QString &refusal = {});
    void adapterCommand(const QStringList &arguments);
    void scriptCommand(const QString &body, bool requireTrack);
    using Backend = MediaNowPlaying::Backend;

    void setLastError(const std::optional<QString> &message);
    // What the commands are checked against: the published record and its source.
    const MediaState &state() const;
    const std::optional<QString> &playingSource() const;
    MediaRemote *remote() const;

    Platform m_platform;
    MediaScripts &m_scripts;
    const MediaGeneration &m_generation;
    MediaNowPlaying &m_nowPlaying;
    MediaReadChain &m_reading;
};
