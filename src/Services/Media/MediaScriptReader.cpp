/*
 * Reads what the scriptable players are playing by running a JavaScript in each and turning the
 * decoded answer into a MediaState. `applications` picks the candidates, and `read` walks them
 * through `readCandidate`, whose script completion calls it again for the next index, carrying the
 * best reading and the errors so far. `enrich` runs the same script for the published item's
 * player and merges the extras into MediaNowPlaying. Both paths share the cached definitions, and
 * both drop a result, without calling `finished`, once the generation has ended or the reader is
 * gone.
 */
#include "Services/Media/MediaScriptReader.h"

#include "Base/Text.h"
#include "Platform/Applications.h"
#include "Services/Media/MediaDefinition.h"
#include "Services/Media/MediaGeneration.h"
#include "Services/Media/MediaNowPlaying.h"
#include "Services/Media/MediaScriptTrack.h"
#include "Services/Media/MediaScripts.h"
#include "Services/Media/MediaSnapshot.h"

#include <cmath>

MediaScriptReader::MediaScriptReader(const Platform &platform, MediaScripts &scripts, const MediaGeneration &generation,
                                     MediaNowPlaying &nowPlaying)
    : m_platform(platform),
      m_scripts(scripts),
      m_generation(generation),
      m_nowPlaying(nowPlaying),
      m_alive(std::make_shared<MediaScriptReader *>(this))
{
}

// Completions hold their own share of this slot, so a late one finds null and returns without
// touching the reader.
MediaScriptReader::~MediaScriptReader() { *m_alive = nullptr; }

QList<RunningApplication> MediaScriptReader::applications(const QString &preferredSource,
                                                          const std::optional<QString> &preferred) const
{
    Applications *applications = m_platform.applications;
    if (!applications)
        return {};
    // An empty identifier means no candidates at all, whereas none falls through to the automatic
    // order below.
    if (const std::optional<QString> player = MediaSnapshot::preferredBundleID(preferredSource))
        return player->isEmpty() ? QList<RunningApplication>() : applications->runningApplications(*player);
    QStringList order;
    if (preferred)
        order.append(*preferred);
    if (const std::optional<RunningApplication> front = applications->frontmostApplication();
        front && front->bundleIdentifier)
        order.append(*front->bundleIdentifier);
    order << MediaPlayerScripts::musicBundleID() << MediaPlayerScripts::spotifyBundleID();
    // The first occurrence stays, so priority survives: with Spotify both preferred and frontmost,
    // the order becomes Spotify, Music.
    order.removeDuplicates();
    QList<RunningApplication> candidates;
    for (const QString &bundleID : std::as_const(order)) {
        // The preferred and frontmost entries may be any application, so those that cannot be
        // scripted drop out here.
        if (!MediaPlayerScripts::isScriptablePlayer(bundleID))
            continue;
        const QList<RunningApplication> running = applications->runningApplications(bundleID);
        if (!running.isEmpty())
            candidates.append(running.first());
    }
    return candidates;
}

std::shared_ptr<const MediaDefinition> MediaScriptReader::definition(const RunningApplication &application)
{
    if (!application.bundleIdentifier)
        return std::make_shared<MediaDefinition>();
    const auto found = m_definitions.constFind(*application.bundleIdentifier);
    if (found != m_definitions.constEnd())
        return *found;
    const std::optional<QString> path = m_platform.applications
        ? m_platform.applications->scriptingDefinitionPath(application.pid)
        : std::nullopt;
    // A definition read without a path is cached as well, so a later call for the same player does
    // not look again.
    auto read = std::make_shared<const MediaDefinition>(MediaDefinition::fromFile(path));
    m_definitions.insert(*application.bundleIdentifier, read);
    return read;
}

void MediaScriptReader::read(const QList<RunningApplication> &candidates, const QUuid &epoch, Finished finished)
{
    readCandidate(candidates, 0, nullptr, {}, epoch, std::move(finished));
}

void MediaScriptReader::readCandidate(const QList<RunningApplication> &candidates, int index,
                                      std::shared_ptr<const Snapshot> best, QStringList errors, const QUuid &epoch,
                                      Finished finished)
{
    // A pass whose generation has ended stops before another script is queued.
    if (!m_generation.isCurrent(epoch))
        return;
    if (index >= candidates.size()) {
        finished(std::move(best), errors);
        return;
    }
    const RunningApplication application = candidates.at(index);
    // Skipping here also guarantees that the identifier dereferenced below has a value, since none
    // matches neither player.
    if (!MediaPlayerScripts::isScriptablePlayer(application.bundleIdentifier)) {
        readCandidate(candidates, index + 1, std::move(best), std::move(errors), epoch, std::move(finished));
        return;
    }
    const QString bundleID = *application.bundleIdentifier;
    const std::shared_ptr<const MediaDefinition> playerDefinition = definition(application);
    // The handler owns copies of the whole pass, because this call may have returned by the time
    // it runs; `mutable` lets it append to `errors` and replace `best`.
    m_scripts.run(
        application.pid, MediaPlayerScripts::readSource(bundleID, *playerDefinition), QStringLiteral("JavaScript"),
        std::nullopt,
        [alive = m_alive, candidates, index, best, errors, epoch, finished, application, bundleID,
         playerDefinition](const MediaScripts::Result &result) mutable {
            // The null test has to come first: the generation is reached through the reader
            // itself.
            MediaScriptReader *self = *alive;
            if (!self || !self->m_generation.isCurrent(epoch))
                return;
            const QString name = application.localizedName.value_or(bundleID);
            using ScriptTrack = MediaScriptTrack;
            // A failure or unreadable answer adds an error text; a player that answers `available:
            // false` adds neither an error nor a reading.
            if (const auto *failure = std::get_if<MediaScripts::Failure>(&result)) {
                errors.append(failure->message);
            } else if (const std::optional<ScriptTrack> track = ScriptTrack::decode(std::get<QByteArray>(result));
                       !track) {
                errors.append(name + QStringLiteral(" returned unreadable media metadata."));
            } else if (track->available) {
                // Absent, negative, infinite and NaN values become 0, which for the duration
                // counts as unknown.
                const auto finite = [](const std::optional<double> &value) {
                    return value && std::isfinite(*value) && *value >= 0 ? *value : 0.0;
                };
                MediaState state;
                state.duration = finite(track->duration);
                state.elapsed = finite(track->elapsed);
                // A position past the end is pulled back, so 203.5 of 200 seconds becomes 200;
                // with an unknown duration the position stays as read.
                if (state.duration > 0 && state.elapsed > state.duration)
                    state.elapsed = state.duration;
                state.title = Text::fromOutside(track->title.value_or(QString()));
                state.artist = Text::fromOutside(track->artist.value_or(QString()));
                state.album = Text::fromOutside(track->album.value_or(QString()));
                state.isPlaying = track->isPlaying.value_or(false);
                state.source = name;
                state.available = true;
                // Runs after the duration is set, because seek support depends on it.
                MediaPlayerScripts::populateCapabilities(state, *track, *playerDefinition, bundleID, true);
                // The album does not count: a reading with nothing but an album is treated as
                // empty.
                const bool empty = state.title.isEmpty() && state.artist.isEmpty() && state.duration == 0;
                // A paused Music followed by a playing Spotify yields Spotify; if both play, or
                // neither does, the first one read stays.
                if (!empty && (!best || (!best->state.isPlaying && state.isPlaying))) {
                    // Built before the state is moved into the snapshot, which would leave these
                    // texts unspecified.
                    const QString identity = MediaSnapshot::identity(bundleID, track->trackID.value_or(QString()),
                                                                     state.title, state.artist, state.album,
                                                                     state.duration);
                    best = std::make_shared<const Snapshot>(Snapshot{
                        std::move(state), {bundleID, application.pid, track->artworkURL, track->trackID, identity}});
                }
            }
            // The walk goes on even after a playing reading or a failure, so later players can
            // still report their errors.
            self->readCandidate(candidates, index + 1, std::move(best), std::move(errors), epoch, std::move(finished));
        });
}

void MediaScriptReader::enrich(std::function<void()> finished)
{
    const std::optional<QString> source = m_nowPlaying.sourceBundleID();
    const QList<RunningApplication> running = MediaPlayerScripts::isScriptablePlayer(source) && m_platform.applications
        ? m_platform.applications->runningApplications(*source)
        : QList<RunningApplication>();
    // `finished` runs before this method returns here, so a caller must be ready for it at the
    // time of the call.
    if (running.isEmpty()) {
        finished();
        return;
    }
    const RunningApplication application = running.first();
    const QString bundleID = *source;
    // Taken before the script starts, so the completion can tell whether the published item
    // changed while it ran.
    const QString identity = m_nowPlaying.trackIdentity();
    const QUuid epoch = m_generation.id;
    const std::shared_ptr<const MediaDefinition> playerDefinition = definition(application);
    m_scripts.run(application.pid, MediaPlayerScripts::readSource(bundleID, *playerDefinition),
                  QStringLiteral("JavaScript"), std::nullopt,
                  [alive = m_alive, epoch, identity, bundleID, playerDefinition,
                   finished = std::move(finished)](const MediaScripts::Result &result) {
                      MediaScriptReader *self = *alive;
                      if (!self || !self->m_generation.isCurrent(epoch))
                          return;
                      const QByteArray *bytes = std::get_if<QByteArray>(&result);
                      using ScriptTrack = MediaScriptTrack;
                      // A failed script counts as no track: nothing is added and its message is
                      // dropped, but the pass still finishes.
                      const std::optional<ScriptTrack> track = bytes ? ScriptTrack::decode(*bytes) : std::nullopt;
                      MediaNowPlaying &nowPlaying = self->m_nowPlaying;
                      const MediaState &current = nowPlaying.state();
                      // Only a reading of the very track the other reader published adds to it.
                      if (nowPlaying.trackIdentity() == identity && track && track->available
                          && track->title == current.title && track->artist == current.artist) {
                          MediaState copy = current;
                          // With false, play/pause, next and previous keep what the other reader
                          // set, while seek, shuffle and favorite support are decided anew from
                          // the script's answer.
                          MediaPlayerScripts::populateCapabilities(copy, *track, *playerDefinition, bundleID, false);
                          // Stored even when the state itself turns out unchanged and no update
                          // follows.
                          nowPlaying.setScriptTrackID(track->trackID);
                          if (copy != current)
                              nowPlaying.update(std::move(copy));
                      }
                      finished();
                  });
}
