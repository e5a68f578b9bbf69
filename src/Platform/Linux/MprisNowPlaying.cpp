/*
 * Turns the state of the current MPRIS player into one now-playing record and sends commands back
 * to that player. Record and commands use the same capability set, so a command the record would
 * not offer is refused. The signals of the player list end in one slot, which announces at once
 * until the window's budget is spent and then leaves a single announcement to the scheduler.
 * Building the record is also what loads the cover, whose bytes are kept together with the link
 * and track they were read for.
 */
#include "Platform/Linux/MprisNowPlaying.h"

#include "Base/Clock.h"
#include "Platform/Linux/MprisArtwork.h"
#include "Platform/Linux/MprisPlayer.h"
#include "Platform/Linux/MprisPlayers.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

using Kind = NowPlayingCommand::Kind;

// What the player takes now, from its capabilities.
NowPlayingCommands commandsOf(const MprisPlayer::State &state)
{
    NowPlayingCommands commands;
    // Raising is the root interface's, whatever the player interface allows.
    commands.setFlag(Kind::raise, state.canRaise);
    // A player that cannot be controlled offers at most raise, even if its other flags are true.
    if (!state.canControl)
        return commands;
    commands.setFlag(Kind::togglePlayPause, state.canPlay || state.canPause);
    commands.setFlag(Kind::play, state.canPlay);
    commands.setFlag(Kind::pause, state.canPause);
    commands.setFlag(Kind::next, state.canGoNext);
    commands.setFlag(Kind::previous, state.canGoPrevious);
    commands.setFlag(Kind::seek, state.canSeek);
    // Both stay out until the player has reported a value, so a player without these optional
    // properties does not seem to offer them.
    commands.setFlag(Kind::shuffle, state.shuffle.has_value());
    commands.setFlag(Kind::repeat, state.loopStatus.has_value());
    commands.setFlag(Kind::rate, !MprisNowPlaying::offeredRates(state.minimumRate, state.maximumRate).isEmpty());
    return commands;
}

std::optional<NowPlayingCommand::Repeat> repeatOf(const std::optional<QString> &loopStatus)
{
    // An absent status stays absent, which keeps "no repeat setting" apart from "repeat is off".
    if (!loopStatus)
        return std::nullopt;
    if (*loopStatus == QLatin1StringView("Track"))
        return NowPlayingCommand::Repeat::one;
    if (*loopStatus == QLatin1StringView("Playlist"))
        return NowPlayingCommand::Repeat::all;
    return NowPlayingCommand::Repeat::none;
}

QString loopStatusOf(NowPlayingCommand::Repeat repeat)
{
    switch (repeat) {
    case NowPlayingCommand::Repeat::one:
        return QStringLiteral("Track");
    case NowPlayingCommand::Repeat::all:
        return QStringLiteral("Playlist");
    case NowPlayingCommand::Repeat::none:
        break;
    }
    return QStringLiteral("None");
}

} // namespace

MprisNowPlaying::MprisNowPlaying(MprisPlayers &players, const Clock &clock, Scheduler &scheduler, QObject *parent)
    : NowPlayingSource(parent),
      m_players(players),
      m_clock(clock),
      m_scheduler(scheduler)
{
    connect(&m_players, &MprisPlayers::currentChanged, this, &MprisNowPlaying::playersChanged);
    connect(&m_players, &MprisPlayers::currentUpdated, this, &MprisNowPlaying::playersChanged);
    // A player that arrives unchosen still changes the names, and with them which choice holds.
    connect(&m_players, &MprisPlayers::playersChanged, this, &MprisNowPlaying::playersChanged);
}

MprisNowPlaying::~MprisNowPlaying() = default;

QString MprisNowPlaying::playerIdentifier(const MprisPlayer &player)
{
    QString identifier = player.state().desktopEntry;
    if (identifier.isEmpty()) {
        // The prefix is cut by its length without being compared, so the bus name must begin with
        // it. A remaining "player.instance4321" then loses its suffix and gives "player".
        identifier = player.busName().mid(MprisPlayers::namePrefix().size());
        // A second copy of a player registers "<name>.instance<pid>".
        static const QRegularExpression instance(QStringLiteral("\\.instance[0-9]+$"));
        identifier.remove(instance);
    }
    // The streaming player's own identifier, which its preference names, whether it runs from the
    // distribution's package or from its Flatpak.
    if (identifier.compare(QLatin1StringView("spotify"), Qt::CaseInsensitive) == 0
        || identifier.compare(QLatin1StringView("com.spotify.Client"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("com.spotify.client");
    return identifier;
}

QString MprisNowPlaying::playerName(const MprisPlayer &player)
{
    // A player's own name may hold anything; the name shown is one line.
    return player.state().identity.simplified();
}

QList<double> MprisNowPlaying::offeredRates(double minimum, double maximum)
{
    QList<double> rates;
    // Written as a negation so that a limit that is not a number also ends here, with no rates.
    if (!(maximum > minimum))
        return rates;
    for (const double rate : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0}) {
        if (rate >= minimum && rate <= maximum)
            rates.append(rate);
    }
    // One rate is no choice. Limits of 0.8 and 1.5 give 1.0, 1.25 and 1.5, but limits of 1.0 and
    // 1.2 leave just 1.0 and so give an empty list.
    return rates.size() > 1 ? rates : QList<double>();
}

bool MprisNowPlaying::isAvailable() const { return m_players.isLive(); }

QStringList MprisNowPlaying::playerNames() const
{
    QStringList names;
    for (const MprisPlayer *player : m_players.players()) {
        QString name = playerName(*player);
        if (name.isEmpty())
            name = playerIdentifier(*player);
        // Players with equal names share one entry, and a player with neither name nor identifier
        // is left out.
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

void MprisNowPlaying::refreshArtwork() const
{
    const MprisPlayer *player = m_players.current();
    // Strict parsing makes a malformed link invalid instead of repairing it into some other
    // address.
    const QUrl url = player ? QUrl(player->state().track.artUrl, QUrl::StrictMode) : QUrl();
    QStringList readFor;
    if (player) {
        const MprisPlayer::Track &track = player->state().track;
        readFor = {player->busName(), track.trackID, track.title, track.artist, track.album};
    }
    // An unsuccessful read is remembered as well: a missing file is not tried again until the link
    // or one of the fields in readFor changes.
    if (url == m_artworkUrl && readFor == m_artworkFor)
        return;
    m_artworkUrl = url;
    m_artworkFor = readFor;
    // A link that is not local also clears the bytes of the cover before it.
    m_artwork = url.isLocalFile() ? MprisArtwork::readLocal(url) : std::nullopt;
}

std::optional<NowPlayingRecord> MprisNowPlaying::record() const
{
    const MprisPlayer *player = m_players.current();
    if (!player)
        return std::nullopt;
    const MprisPlayer::State &state = player->state();
    const MprisPlayer::Track &track = state.track;
    // A length alone is enough for a record; a player that gives neither texts nor a length counts
    // as playing nothing.
    if (track.title.isEmpty() && track.artist.isEmpty() && track.album.isEmpty() && track.length <= 0)
        return std::nullopt;
    // Must come before m_artwork and m_artworkUrl are used below, or the record would carry the
    // previous track's cover.
    refreshArtwork();
    NowPlayingRecord record;
    record.title = track.title;
    record.artist = track.artist;
    record.album = track.album;
    record.duration = track.length > 0 ? double(track.length) / 1e6 : 0;
    record.itemID = track.trackID;
    record.playing = player->isPlaying();
    // The position, the time it was taken and the speed from there: 90500000 microseconds become
    // 90.5 seconds. When not playing the speed is 0, while defaultRate keeps the player's own.
    record.position = {double(player->position()) / 1e6, m_clock.uptime(), record.playing ? state.rate : 0};
    record.defaultRate = state.rate;
    record.commands = commandsOf(state);
    if (record.takes(Kind::rate))
        record.rates = offeredRates(state.minimumRate, state.maximumRate);
    record.shuffle = state.shuffle;
    record.repeat = repeatOf(state.loopStatus);
    record.artwork = m_artwork;
    // Downloaded by the readers, from the hosts they allow.
    if (!m_artwork && m_artworkUrl.scheme() == QLatin1StringView("https"))
        record.artworkURL = m_artworkUrl.toString(QUrl::FullyEncoded);
    record.player.identifier = playerIdentifier(*player);
    record.player.name = playerName(*player);
    return record;
}

bool MprisNowPlaying::send(const NowPlayingCommand &command)
{
    MprisPlayer *player = m_players.current();
    // Judged by the capabilities of this moment, since the record the caller acted on may be
    // older. True from here on means the request was sent, not that the player obeyed.
    if (!player || !commandsOf(player->state()).testFlag(command.kind))
        return false;
    const MprisPlayer::State &state = player->state();
    switch (command.kind) {
    case Kind::play:
        player->play();
        return true;
    case Kind::pause:
        player->pause();
        return true;
    case Kind::togglePlayPause:
        player->playPause();
        return true;
    case Kind::next:
        player->next();
        return true;
    case Kind::previous:
        player->previous();
        return true;
    case Kind::seek: {
        // Infinity would pass the lower limit, and with no known length nothing else would stop it
        // before llround, which has no defined result for it.
        if (!std::isfinite(command.value))
            return false;
        double seconds = std::max(0.0, command.value);
        // In a track of 200000000 microseconds a seek to 250 seconds becomes 200, and one to -5
        // becomes 0. Without a length there is no upper limit.
        if (state.track.length > 0)
            seconds = std::min(seconds, double(state.track.length) / 1e6);
        return player->setPosition(qint64(std::llround(seconds * 1e6)));
    }
    case Kind::rate:
        // Comparing doubles exactly works because the offered rates are fixed literals that binary
        // holds exactly; 1.1 is refused even when the player's range includes it.
        if (!offeredRates(state.minimumRate, state.maximumRate).contains(command.value))
            return false;
        player->setRate(command.value);
        return true;
    case Kind::shuffle:
        player->setShuffle(command.on);
        return true;
    case Kind::repeat:
        player->setLoopStatus(loopStatusOf(command.repeat));
        return true;
    case Kind::raise:
        player->raise();
        return true;
    }
    return false;
}

void MprisNowPlaying::setPreferredPlayer(const std::optional<QString> &identifier)
{
    // No identifier removes the choice, whereas an empty one sets a choice that matches no player.
    if (!identifier) {
        m_players.setChoice({});
        return;
    }
    // The identifier is captured by value, as the function may be called after the argument is
    // gone.
    m_players.setChoice([preferred = *identifier](const MprisPlayer &player) {
        return !preferred.isEmpty() && playerIdentifier(player) == preferred;
    });
}

void MprisNowPlaying::playersChanged()
{
    // One announcement already waits for the end of a flooded window: it will carry this too.
    if (m_deferred.isActive())
        return;
    const auto now = m_clock.uptime();
    if (now - m_windowStart >= AnnouncementWindow) {
        m_windowStart = now;
        m_inWindow = 0;
    }
    // If a window opens at 10.0 s and nine changes come by 10.3 s, eight are announced at once and
    // the ninth is put off by the remaining 700 ms.
    if (m_inWindow < AnnouncementBurst) {
        // Counted before the signal, so a change set off by a listener already finds the budget
        // reduced.
        ++m_inWindow;
        announce();
        return;
    }
    // The guarded pointer turns the task into nothing if this object is gone when it runs.
    QPointer<MprisNowPlaying> self(this);
    const auto wait = std::chrono::duration_cast<Scheduler::Duration>(m_windowStart + AnnouncementWindow - now);
    m_deferred = m_scheduler.after(wait, [self] {
        if (!self)
            return;
        // The new window begins when the task really runs, and this announcement is its first,
        // which leaves seven more before the next delay.
        self->m_windowStart = self->m_clock.uptime();
        self->m_inWindow = 1;
        self->announce();
    });
}

void MprisNowPlaying::announce()
{
    ++m_announced;
    Q_EMIT changed();
}
