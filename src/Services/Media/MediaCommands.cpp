/*
 * Carries out the user's actions on the current player and reports their outcome as the error
 * message of the now-playing record. A playback command is checked against the current state and
 * then sent by the backend behind the current reading: the system's remote interface or the host's
 * own source, the adapter process, or a player script, which also serves when no backend is named.
 * Remote commands answer at once. Adapter and script commands answer in callbacks, which act only
 * while the generation and the track are those they started with. After a command that went
 * through, a refresh is scheduled so that the new state is read from the player.
 */
#include "Services/Media/MediaCommands.h"

#include "Platform/Applications.h"
#include "Platform/Pasteboard.h"
#include "Services/Media/MediaAdapterWatch.h"
#include "Services/Media/MediaGeneration.h"
#include "Services/Media/MediaNowPlaying.h"
#include "Services/Media/MediaReadChain.h"
#include "Services/Media/MediaRemote.h"
#include "Services/Media/MediaScriptTrack.h"
#include "Services/Media/MediaScripts.h"
#include "Services/Media/MediaSnapshot.h"
#include "Services/Media/MediaSourceCommands.h"

#include <QtCore/QPointer>

#include <cmath>

namespace {

QString noSourceText() { return QStringLiteral("No media source is available."); }
QString commandNotEnabledText() { return QStringLiteral("This source does not enable that media command."); }
QString speedChangedText()
{
    return QStringLiteral("The source, item, or supported playback speeds changed. Refresh before trying again.");
}

QString sourceChangedText()
{
    return QStringLiteral("The active media source changed. Refresh before using this command.");
}

// How each reader names a transport command.
struct CommandRoute
{
    // A NowPlayingSource takes the kind. MediaRemote needs two forms of the same command: the name
    // to ask whether it is enabled and the number to send it.
    NowPlayingCommand::Kind kind;
    const char *frameworkName;
    qint32 frameworkNumber;
    const char *adapterArgument;
    const char *script;
};

CommandRoute route(MediaCommands::Command command)
{
    using Kind = NowPlayingCommand::Kind;
    switch (command) {
    case MediaCommands::Command::playPause:
        return {Kind::togglePlayPause, "TogglePlayPause", 2, "--toggle", "app.playpause()"};
    case MediaCommands::Command::next:
        return {Kind::next, "NextTrack", 4, "--next", "app.nextTrack()"};
    case MediaCommands::Command::previous:
        return {Kind::previous, "PreviousTrack", 5, "--previous", "app.previousTrack()"};
    }
    // The switch has no default, so a compiler that checks enum switches can point out a command
    // without a route. Getting here is undefined behaviour.
    Q_UNREACHABLE();
}

} // namespace

MediaCommands::MediaCommands(const Platform &platform, MediaScripts &scripts, const MediaGeneration &generation,
                             MediaNowPlaying &nowPlaying, MediaReadChain &reading, QObject *parent)
    : QObject(parent),
      m_platform(platform),
      m_scripts(scripts),
      m_generation(generation),
      m_nowPlaying(nowPlaying),
      m_reading(reading)
{
}

MediaCommands::~MediaCommands() = default;

void MediaCommands::setLastError(const std::optional<QString> &message) { m_nowPlaying.setLastError(message); }

const MediaState &MediaCommands::state() const { return m_nowPlaying.state(); }

const std::optional<QString> &MediaCommands::playingSource() const { return m_nowPlaying.sourceBundleID(); }

MediaRemote *MediaCommands::remote() const { return m_reading.remote(); }

void MediaCommands::send(Command command)
{
    if (!m_generation.running || !state().available) {
        setLastError(noSourceText());
        return;
    }
    const CommandRoute target = route(command);
    switch (m_nowPlaying.backend().value_or(Backend::script)) {
    case Backend::remote: {
        // The host's own source goes before MediaRemote. sendToSource makes its own checks and
        // schedules the refresh, so only its message is left to record.
        if (NowPlayingSource *source = m_reading.source()) {
            setLastError(sendToSource(*source, target.kind));
            return;
        }
        // The record can lag behind the system. If the player that would receive the command is
        // not the one shown, nothing is sent and an early refresh brings the record up to date.
        if (!playingSource() || playingSource()->isEmpty() || !remote()
            || remote()->currentBundleID() != playingSource()) {
            setLastError(sourceChangedText());
            m_reading.scheduleRefresh(0.1, false);
            return;
        }
        if (!remote()->commandEnabled(QLatin1StringView(target.frameworkName), *playingSource())) {
            setLastError(commandNotEnabledText());
            return;
        }
        // A command that was sent waits longer for its refresh (0.35) than a stale record does
        // (0.1), since the player first has to act on it.
        if (remote()->sendCommand(target.frameworkNumber)) {
            setLastError(std::nullopt);
            m_reading.scheduleRefresh(0.35, false);
            return;
        }
        setLastError(QStringLiteral("The player rejected the media command."));
        return;
    }
    case Backend::adapter:
        // No support flag is consulted on this path; a refusal comes back as the error in the
        // adapter's reply.
        adapterCommand({QLatin1StringView(target.adapterArgument)});
        return;
    case Backend::script: {
        // Here the flags of the last script reading decide, as there is no live query like
        // MediaRemote's commandEnabled.
        const bool supported = command == Command::playPause ? state().supportsPlayPause
            : command == Command::next                       ? state().supportsNext
                                                             : state().supportsPrevious;
        if (!supported) {
            setLastError(commandNotEnabledText());
            return;
        }
        // No track is required: a transport command is meant for the player, whichever track it
        // has reached.
        scriptCommand(QLatin1StringView(target.script), false);
        return;
    }
    }
}

bool MediaCommands::seek(double position, const std::optional<QString> &target)
{
    // NaN has to be stopped here, because the min and max below would let it through: comparisons
    // with NaN are false, so both return their first argument.
    if (!std::isfinite(position)) {
        setLastError(QStringLiteral("The seek time must be finite."));
        return false;
    }
    if (!m_generation.running || !state().available) {
        setLastError(noSourceText());
        return false;
    }
    // The target names the item the caller chose the position on. Without one, the position
    // applies to whatever is current.
    if (target && state().seekTarget != target) {
        setLastError(QStringLiteral("The media item changed. Choose a position on the current item."));
        return false;
    }
    if (!state().supportsSeek) {
        setLastError(QStringLiteral("This source does not enable seeking."));
        return false;
    }
    // With a duration of 200, a position of -5 becomes 0 and 250 becomes 200.
    const double clamped = std::min(std::max(position, 0.0), state().duration);

    switch (m_nowPlaying.backend().value_or(Backend::script)) {
    case Backend::remote: {
        const std::optional<QString> preferred = MediaSnapshot::preferredBundleID(m_reading.preferredSource());
        // No preference allows any player, an empty one allows none, and any other allows only the
        // player with that bundle id.
        const bool preferredAllows = !preferred || (!preferred->isEmpty() && preferred == playingSource());
        // The order matters: the source and the item id are dereferenced further on, which is
        // reached only after both were found present. The host's source, if there is one, is used
        // instead of MediaRemote, not in addition to it.
        const bool sent = m_nowPlaying.remoteSeekSupported() && playingSource() && preferredAllows
            && m_nowPlaying.remoteItemID()
            && (m_reading.source()
                    ? MediaSourceCommands::seek(*m_reading.source(), clamped, *playingSource(),
                                                *m_nowPlaying.remoteItemID())
                    : remote() && remote()->seek(clamped, *playingSource(), *m_nowPlaying.remoteItemID()));
        if (sent) {
            setLastError(std::nullopt);
            m_reading.scheduleRefresh(0.35, false);
            return true;
        }
        // Seeking stays withdrawn for this item until a reading republishes it.
        m_nowPlaying.withdrawSeek();
        setLastError(QStringLiteral(
            "The current item changed or cannot be safely identified for seeking. Refresh before trying again."));
        m_reading.scheduleRefresh(0.1, false);
        return false;
    }
    case Backend::adapter:
        if (!m_nowPlaying.remoteSeekSupported() || !m_nowPlaying.adapterItemID()) {
            setLastError(QStringLiteral("This source cannot safely identify the item for seeking."));
            return false;
        }
        adapterCommand({QStringLiteral("--seek"), MediaSnapshot::decimalText(clamped)});
        // True means that the command was passed on, not that the player has moved. A later
        // failure shows up as the error message.
        return true;
    case Backend::script:
        // The track is required because a position chosen for one track means nothing on the next.
        scriptCommand(QStringLiteral("app.playerPosition = ") + MediaSnapshot::decimalText(clamped), true);
        return true;
    }
    return false;
}

bool MediaCommands::setPlaybackSpeed(double speed, const QString &source, const QString &itemID)
{
    if (!std::isfinite(speed) || speed <= 0 || speed > MediaSnapshot::MaximumPlaybackSpeed) {
        setLastError(QStringLiteral("The playback speed must be finite, positive, and at most 16×."));
        return false;
    }
    const auto &speeds = state().supportedPlaybackSpeeds;
    // Compared with a tolerance, since two doubles for the same speed need not be equal to the
    // last bit. The result may be the end iterator; the check below returns before it is
    // dereferenced.
    const auto matched = std::find_if(speeds.begin(), speeds.end(), [speed](double advertised) {
        return std::abs(advertised - speed) < MediaSnapshot::PlaybackSpeedMatch;
    });
    // The source and item id are those the caller offered the speeds for. If either differs now,
    // the chosen speed belonged to another item's list.
    if (!m_generation.running || !state().available || !state().supportsPlaybackSpeed || playingSource() != source
        || state().contentItemIdentifier != itemID || matched == speeds.end()) {
        setLastError(QStringLiteral("The current media item or its supported speeds changed."));
        return false;
    }
    // The advertised value is what the source understands.
    const double value = *matched;

    switch (m_nowPlaying.backend().value_or(Backend::script)) {
    case Backend::remote:
        if (m_nowPlaying.remoteItemID()
            && (m_reading.source()
                    ? MediaSourceCommands::setRate(*m_reading.source(), value, *playingSource(),
                                                   *m_nowPlaying.remoteItemID())
                    : remote() && remote()->setPlaybackSpeed(value, *playingSource(), *m_nowPlaying.remoteItemID()))) {
            setLastError(std::nullopt);
            m_reading.scheduleRefresh(0.5, false);
            return true;
        }
        // Unlike a failed seek, this neither withdraws the capability nor schedules a refresh.
        setLastError(speedChangedText());
        return false;
    case Backend::adapter:
        // Only the JavaScript adapter changes speeds.
        if (m_nowPlaying.adapterItemID()
            && m_reading.adapterPath().value_or(QString()).endsWith(QLatin1StringView(".js"))) {
            adapterCommand({QStringLiteral("--rate"), MediaSnapshot::decimalText(value)});
            return true;
        }
        setLastError(QStringLiteral("This source cannot safely identify the item for playback speed."));
        return false;
    case Backend::script:
        // Scripts have no speed command here, so this backend always refuses.
        setLastError(speedChangedText());
        return false;
    }
    return false;
}

void MediaCommands::copyLink()
{
    // A link that mediaLink turns into none counts as missing, even when the state says that
    // copying is supported.
    const std::optional<QUrl> link = state().link ? MediaSnapshot::mediaLink(*state().link) : std::optional<QUrl>();
    if (!m_generation.running || !state().available || !state().supportsCopyLink || !link) {
        setLastError(QStringLiteral("This source did not provide a media link."));
        return;
    }
    if (!m_platform.pasteboard || !m_platform.pasteboard->writeURL(*link)) {
        setLastError(QStringLiteral("The media link could not be copied."));
        return;
    }
    setLastError(std::nullopt);
}

void MediaCommands::openPlayer()
{
    // Every outcome is Open Player's own: its reason, not a hint to open the player again.
    const auto report = [this](const std::optional<QString> &message) { m_nowPlaying.setLastError(message, true); };
    if (!m_generation.running || !state().available) {
        report(noSourceText());
        return;
    }
    // A player the host's own source reads is running: it is raised by its own means, never
    // started a second time from its application's entry, which would open a new, empty player.
    if (m_nowPlaying.backend() == Backend::remote) {
        if (NowPlayingSource *source = m_reading.source()) {
            const QString name = state().source.isEmpty() ? QStringLiteral("The player") : state().source;
            report(sendToSource(*source, NowPlayingCommand::Kind::raise,
                                QStringLiteral("%1 cannot be brought to the front.").arg(name)));
            return;
        }
    }
    Applications *applications = m_platform.applications;
    if (applications && m_nowPlaying.sourcePID()) {
        // The system can give the process id of a player that has quit to another application, so
        // the bundle id is compared before anything is activated. If that or the activation fails,
        // the player is opened by its path below.
        const std::optional<RunningApplication> running = applications->runningApplication(*m_nowPlaying.sourcePID());
        if (running && running->bundleIdentifier == playingSource()
            && applications->activate(*m_nowPlaying.sourcePID())) {
            setLastError(std::nullopt);
            return;
        }
    }
    const std::optional<QString> path = applications && playingSource()
        ? applications->applicationPath(*playingSource())
        : std::nullopt;
    // The application found at the path is asked for its own bundle id, and only a match with the
    // playing source is opened.
    if (!path || applications->bundleIdentifierOfApplication(*path) != playingSource()) {
        report(QStringLiteral("The media source did not identify an installed application."));
        return;
    }
    QPointer<MediaCommands> self(this);
    const QUuid generation = m_generation.id;
    applications->openApplication(*path, [self, generation](std::optional<QString> error) {
        // Only the generation is compared, not the track: opening a player still counts when the
        // track has changed meanwhile.
        if (!self || !self->m_generation.isCurrent(generation))
            return;
        self->m_nowPlaying.setLastError(
            error ? std::optional(QStringLiteral("Could not open the media source: ") + *error) : std::nullopt, true);
    });
}

void MediaCommands::toggleShuffle()
{
    if (!state().supportsShuffle) {
        setLastError(QStringLiteral("Shuffle is unavailable for this source."));
        return;
    }
    // The two players name the setting differently, and Spotify also tells whether shuffling is
    // possible in the present context. The thrown error makes the script fail, and scriptCommand
    // shows the failure's message.
    if (playingSource() == MediaPlayerScripts::musicBundleID())
        scriptCommand(QStringLiteral("app.shuffleEnabled = !app.shuffleEnabled()"), false);
    else if (playingSource() == MediaPlayerScripts::spotifyBundleID())
        scriptCommand(QStringLiteral("if (!app.shufflingEnabled()) throw Error('Shuffle is unavailable in this "
                                     "context.'); app.shuffling = !app.shuffling()"),
                      false);
}

void MediaCommands::cycleRepeat()
{
    if (!state().supportsRepeat) {
        setLastError(QStringLiteral("Repeat is unavailable for this source."));
        return;
    }
    // Music goes through three modes, off to all, all to one and one to off. Spotify's setting is
    // a plain switch, so there a step only turns it on or off.
    if (playingSource() == MediaPlayerScripts::musicBundleID())
        scriptCommand(QStringLiteral("const mode = app.songRepeat(); app.songRepeat = mode === 'off' ? 'all' : mode "
                                     "=== 'all' ? 'one' : 'off'"),
                      false);
    else if (playingSource() == MediaPlayerScripts::spotifyBundleID())
        scriptCommand(QStringLiteral("if (!app.repeatingEnabled()) throw Error('Repeat is unavailable in this "
                                     "context.'); app.repeating = !app.repeating()"),
                      false);
}

void MediaCommands::toggleFavorite()
{
    if (!state().supportsFavorite || playingSource() != MediaPlayerScripts::musicBundleID()) {
        setLastError(QStringLiteral("Favorites are unavailable for this source."));
        return;
    }
    // The track is required because the flag belongs to the song: if the player moved on before
    // the script ran, the next song would be marked instead.
    scriptCommand(QStringLiteral("const track = app.currentTrack(); track.favorited = !track.favorited()"), true);
}

// Returns the message to show, or none on success, and leaves recording it to the caller, because
// openPlayer records its outcome differently from send. The refreshes are scheduled here.
std::optional<QString> MediaCommands::sendToSource(NowPlayingSource &source, NowPlayingCommand::Kind kind,
                                                   const QString &refusal)
{
    const QString player = playingSource().value_or(QString());
    // Asked before the command's availability, so that a changed player is reported as such and
    // not as a command it does not enable.
    if (!MediaSourceCommands::isCurrent(source, player)) {
        m_reading.scheduleRefresh(0.1, false);
        return sourceChangedText();
    }
    if (!MediaSourceCommands::takes(source, kind, player))
        return refusal.isEmpty() ? commandNotEnabledText() : refusal;
    if (MediaSourceCommands::send(source, kind, player)) {
        m_reading.scheduleRefresh(0.35, false);
        return std::nullopt;
    }
    return QStringLiteral("The player rejected the media command.");
}

void MediaCommands::adapterCommand(const QStringList &arguments)
{
    const std::optional<QString> path = m_reading.adapterPath();
    // The source and the path are dereferenced below, so both must be present by the end of this
    // check.
    if (!m_generation.running || !remote() || m_nowPlaying.backend() != Backend::adapter || !playingSource() || !path) {
        setLastError(QStringLiteral("The system media adapter is unavailable."));
        return;
    }
    const QUuid generation = m_generation.id;
    const QString identity = m_nowPlaying.trackIdentity();
    // A seek becomes --source, the player's bundle id, --seek, the time, --item and the item's id.
    QStringList full{QStringLiteral("--source"), *playingSource()};
    full += arguments;
    std::optional<QString> expectedItem;
    const QString first = arguments.value(0);
    // Position and speed belong to one item, so these two name it twice: to the adapter by the
    // adapter's own item id, and to runAdapter by the record's track identity. The transport
    // commands go without either.
    if (first == QLatin1StringView("--seek") || first == QLatin1StringView("--rate")) {
        if (!m_nowPlaying.adapterItemID()) {
            setLastError(QStringLiteral("This source did not identify the current item."));
            return;
        }
        full << QStringLiteral("--item") << *m_nowPlaying.adapterItemID();
        expectedItem = identity;
    }
    QPointer<MediaCommands> self(this);
    m_scripts.runAdapter(*path, full, expectedItem, [self, generation, identity](const MediaScripts::Result &result) {
        // A late answer must not put its error under another item. This also drops the answer to a
        // skip whose new track has already been read.
        if (!self || !self->m_generation.isCurrent(generation) || self->m_nowPlaying.trackIdentity() != identity)
            return;
        if (const auto *failure = std::get_if<MediaScripts::Failure>(&result)) {
            self->setLastError(failure->message);
            return;
        }
        const std::optional<QVariantMap> reply = MediaAdapterWatch::payload(std::get<QByteArray>(result));
        if (!reply) {
            self->setLastError(QStringLiteral("The system media adapter returned an unreadable response."));
            return;
        }
        // A process that ended well can still report a refusal in its reply. An error entry that
        // is a string becomes the message; a missing entry or one of another type clears it.
        const QVariant error = reply->value(QStringLiteral("error"));
        self->setLastError(error.typeId() == QMetaType::QString ? std::optional(error.toString()) : std::nullopt);
        if (!self->m_nowPlaying.errorMessage())
            self->m_reading.scheduleRefresh(0.05, true);
    });
}

void MediaCommands::scriptCommand(const QString &body, bool requireTrack)
{
    if (!m_reading.scriptEnabled()) {
        setLastError(QStringLiteral("This media command is unavailable. The optional player-script fallback is off."));
        return;
    }
    // An unsupported player and an absent applications service both give an empty list, and so end
    // in the same message as a player that is not running.
    const QList<RunningApplication> running = MediaPlayerScripts::isScriptablePlayer(playingSource())
            && m_platform.applications
        ? m_platform.applications->runningApplications(*playingSource())
        : QList<RunningApplication>();
    if (running.isEmpty()) {
        setLastError(QStringLiteral("The AppleScript fallback supports running Music and Spotify applications only."));
        return;
    }
    const QUuid generation = m_generation.id;
    const QString identity = m_nowPlaying.trackIdentity();
    std::optional<QString> trackID;
    if (requireTrack) {
        // The id taken from the reading has to pass mediaItemID before it goes into the script
        // source. If it does not, the command is refused instead of running without its track
        // condition.
        trackID = m_nowPlaying.scriptTrackID() ? MediaSnapshot::mediaItemID(*m_nowPlaying.scriptTrackID())
                                               : std::nullopt;
        if (!trackID) {
            setLastError(QStringLiteral("This source did not identify the current track."));
            return;
        }
    }
    QPointer<MediaCommands> self(this);
    // With several processes of the player, the first one listed gets the command. The script
    // carries the player's own track id, while the run is tied to the record's track identity, and
    // only when a track is required.
    m_scripts.run(running.first().pid, MediaPlayerScripts::commandSource(*playingSource(), body, trackID),
                  QStringLiteral("JavaScript"), requireTrack ? std::optional(identity) : std::nullopt,
                  [self, generation, identity](const MediaScripts::Result &result) {
                      // The track is compared even for commands that do not require one, so an
                      // answer that arrives after a skip was noticed changes nothing.
                      if (!self || !self->m_generation.isCurrent(generation)
                          || self->m_nowPlaying.trackIdentity() != identity)
                          return;
                      if (const auto *failure = std::get_if<MediaScripts::Failure>(&result)) {
                          self->setLastError(failure->message);
                          return;
                      }
                      self->setLastError(std::nullopt);
                      self->m_reading.scheduleRefresh(0.35, false);
                  });
}

void MediaCommands::requestAppleScriptAccess()
{
    if (!m_generation.running || !m_reading.scriptEnabled()) {
        setLastError(QStringLiteral("Enable AppleScript in Settings before requesting Automation access."));
        return;
    }
    // The candidates come from the read chain, which is given the playing source; that source may
    // be absent, so access can be asked for before anything plays.
    const QList<RunningApplication> candidates = m_reading.scriptApplications(playingSource());
    if (candidates.isEmpty()) {
        setLastError(QStringLiteral("Open Music or Spotify before enabling Automation access."));
        return;
    }
    const QUuid generation = m_generation.id;
    QPointer<MediaCommands> self(this);
    for (const RunningApplication &candidate : candidates) {
        // Automation permission is granted for each target application, so every candidate is
        // asked on its own. Each answer replaces the message and starts a refresh, which lets a
        // newly permitted player be read without waiting.
        m_scripts.authorize(candidate.pid, [self, generation](const std::optional<QString> &message) {
            if (!self || !self->m_generation.isCurrent(generation))
                return;
            self->setLastError(message);
            self->m_reading.refresh();
        });
    }
}
