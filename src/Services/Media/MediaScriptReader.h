#pragma once

#include "Models/MediaState.h"
#include "Platform/Platform.h"
#include "Services/Media/MediaArtworkRoads.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <functional>
#include <memory>
#include <optional>

class MediaNowPlaying;
class MediaDefinition;
class MediaScripts;
struct MediaGeneration;
struct RunningApplication;

// The player-script reader of the media chain: reads the running players one after another and
// picks the best reading, or adds a player's extras to what another reader published. Results
// are dropped once the generation they started in ended. Main thread only.
class MediaScriptReader final
{
public:
    // One player's script reading, with what the artwork roads need of it.
    struct Snapshot
    {
        MediaState state;
        MediaArtworkRoads::ScriptSource source;
    };
    // The best reading (none when no player had one) and every player's failure text.
    using Finished = std::function<void(std::shared_ptr<const Snapshot> best, const QStringList &errors)>;

    // Every reference must outlive the reader, as must the services in `platform`.
    MediaScriptReader(const Platform &platform, MediaScripts &scripts, const MediaGeneration &generation,
                      MediaNowPlaying &nowPlaying);
    ~MediaScriptReader();
    Q_DISABLE_COPY_MOVE(MediaScriptReader)

    // The running players to read, in order: with a preferred player ("music" or "spotify" as
    // `preferredSource`) its instances, else `preferred`, the frontmost application, Music and
    // Spotify (at most two).
    QList<RunningApplication> applications(const QString &preferredSource,
                                           const std::optional<QString> &preferred) const;
    // Reads `candidates` in order. Earlier candidates win ties; a playing reading beats one that
    // is not. `finished` runs only while the generation `epoch` is current.
    void read(const QList<RunningApplication> &candidates, const QUuid &epoch, Finished finished);
    // When the published item's player is scriptable and running, reads it and adds its extras
    // to the record if it still describes the same track. `finished` runs once the pass may end
    // (at once when there is nothing to read), and only while the generation is current.
    void enrich(std::function<void()> finished);

private:
    void readCandidate(const QList<RunningApplication> &candidates, int index, std::shared_ptr<const Snapshot> best,
                       QStringList errors, const QUuid &epoch, Finished finished);
    // A player's scripting definition, read once per bundle identifier.
    std::shared_ptr<const MediaDefinition> definition(const RunningApplication &application);

    Platform m_platform;
    MediaScripts &m_scripts;
    const MediaGeneration &m_generation;
    MediaNowPlaying &m_nowPlaying;
    QHash<QString, std::shared_ptr<const MediaDefinition>> m_definitions;
    // Guards the completions of runs still queued when the reader goes.
    std::shared_ptr<MediaScriptReader *> m_alive;
};
