#include "Platform/Linux/MprisNowPlaying.h"

#include "Base/Clock.h"
#include "Platform/Linux/MprisArtwork.h"
#include "Platform/Linux/MprisPlayer.h"
#include "Platform/Linux/MprisPlayers.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>

#include <cmath>

namespace {

QString infoKey(const char *suffix)
{
    return QLatin1StringView("kMRMediaRemoteNowPlayingInfo") + QLatin1StringView(suffix);
}
QString infoChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"); }
QString applicationChanged() { return QStringLiteral("kMRMediaRemoteNowPlayingApplicationDidChangeNotification"); }

// MediaRemote's shuffle and repeat numbers.
constexpr int ShuffleOff = 1;
constexpr int ShuffleOn = 3;
constexpr int RepeatNone = 1;
constexpr int RepeatOne = 2;
constexpr int RepeatAll = 3;

QVariantMap command(const QString &name, bool enabled, const QVariantMap &options = {})
{
    QVariantMap dictionary{{QStringLiteral("command"), name}, {QStringLiteral("enabled"), enabled}};
    if (!options.isEmpty())
        dictionary.insert(QStringLiteral("options"), options);
    return dictionary;
}

std::optional<double> optionNumber(const QVariantMap &options, const char *name)
{
    const QVariant value = options.value(QLatin1StringView(name));
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) ? std::optional(number) : std::nullopt;
}

} // namespace

MprisNowPlaying::MprisNowPlaying(MprisPlayers &players, const Clock &clock, Scheduler &scheduler, QObject *parent)
    : NowPlayingFramework(parent),
      m_players(players),
      m_clock(clock),
      m_scheduler(scheduler)
{
    connect(&m_players, &MprisPlayers::currentChanged, this, [this] { playerUpdated(true); });
    connect(&m_players, &MprisPlayers::currentUpdated, this, [this] { playerUpdated(false); });
}

MprisNowPlaying::~MprisNowPlaying() = default;

QString MprisNowPlaying::playerIdentifier(const MprisPlayer &player)
{
    QString identifier = player.state().desktopEntry;
    if (identifier.isEmpty()) {
        identifier = player.busName().mid(MprisPlayers::namePrefix().size());
        // A second copy of a player registers "<name>.instance<pid>".
        static const QRegularExpression instance(QStringLiteral("\\.instance[0-9]+$"));
        identifier.remove(instance);
    }
    // The streaming player's own identifier, which its preference names.
    if (identifier.compare(QLatin1StringView("spotify"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("com.spotify.client");
    return identifier;
}

QList<double> MprisNowPlaying::offeredRates(double minimum, double maximum)
{
    QList<double> rates;
    if (!(maximum > minimum))
        return rates;
    for (const double rate : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0}) {
        if (rate >= minimum && rate <= maximum)
            rates.append(rate);
    }
    return rates.size() > 1 ? rates : QList<double>();
}

bool MprisNowPlaying::isLoaded() const { return m_players.isLive(); }

QStringList MprisNowPlaying::playerNames() const
{
    QStringList names;
    for (const MprisPlayer *player : m_players.players()) {
        // A player's own name may hold anything; the readers' text is one line.
        QString name = player->state().identity.simplified();
        if (name.isEmpty())
            name = playerIdentifier(*player);
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

NowPlayingFramework::Entries MprisNowPlaying::entries() const
{
    if (!isLoaded())
        return {};
    Entries entries;
    entries.getInfo = entries.getPID = entries.getPlaying = true;
    entries.sendCommand = entries.setElapsedTime = true;
    entries.registerForNotifications = entries.unregisterForNotifications = true;
    return entries;
}

void MprisNowPlaying::refreshArtwork()
{
    const MprisPlayer *player = m_players.current();
    const QUrl url = player ? QUrl(player->state().track.artUrl, QUrl::StrictMode) : QUrl();
    QStringList readFor;
    if (player) {
        const MprisPlayer::Track &track = player->state().track;
        readFor = {player->busName(), track.trackID, track.title, track.artist, track.album};
    }
    if (url == m_artworkUrl && readFor == m_artworkFor)
        return;
    m_artworkUrl = url;
    m_artworkFor = readFor;
    // Read once per track and link, not at every poll.
    m_artwork = url.isLocalFile() ? MprisArtwork::readLocal(url) : std::nullopt;
}

std::optional<QVariantMap> MprisNowPlaying::localNowPlayingInfo()
{
    const MprisPlayer *player = m_players.current();
    if (!player)
        return std::nullopt;
    const MprisPlayer::State &state = player->state();
    const MprisPlayer::Track &track = state.track;
    if (track.title.isEmpty() && track.artist.isEmpty() && track.album.isEmpty() && track.length <= 0)
        return std::nullopt;
    refreshArtwork();
    QVariantMap info;
    info.insert(infoKey("Title"), track.title);
    info.insert(infoKey("Artist"), track.artist);
    info.insert(infoKey("Album"), track.album);
    if (track.length > 0)
        info.insert(infoKey("Duration"), double(track.length) / 1e6);
    info.insert(infoKey("ElapsedTime"), double(player->position()) / 1e6);
    info.insert(infoKey("Timestamp"), m_clock.now());
    info.insert(infoKey("PlaybackRate"), player->isPlaying() ? state.rate : 0.0);
    info.insert(infoKey("DefaultPlaybackRate"), state.rate);
    if (!track.trackID.isEmpty())
        info.insert(infoKey("ContentItemIdentifier"), track.trackID);
    if (m_artwork)
        info.insert(infoKey("ArtworkData"), *m_artwork);
    else if (m_artworkUrl.scheme() == QLatin1StringView("https"))
        // Downloaded by the readers, from the hosts they allow.
        info.insert(infoKey("ArtworkURL"), m_artworkUrl.toString(QUrl::FullyEncoded));
    if (state.shuffle)
        info.insert(infoKey("ShuffleMode"), *state.shuffle ? ShuffleOn : ShuffleOff);
    if (state.loopStatus) {
        const int repeat = *state.loopStatus == QLatin1StringView("Track") ? RepeatOne
            : *state.loopStatus == QLatin1StringView("Playlist")           ? RepeatAll
                                                                           : RepeatNone;
        info.insert(infoKey("RepeatMode"), repeat);
    }
    return info;
}

QVariantList MprisNowPlaying::localSupportedCommands()
{
    const MprisPlayer *player = m_players.current();
    if (!player)
        return {};
    const MprisPlayer::State &state = player->state();
    const bool control = state.canControl;
    QVariantList commands{
        command(QStringLiteral("TogglePlayPause"), control && (state.canPlay || state.canPause)),
        command(QStringLiteral("Play"), control && state.canPlay),
        command(QStringLiteral("Pause"), control && state.canPause),
        command(QStringLiteral("NextTrack"), control && state.canGoNext),
        command(QStringLiteral("PreviousTrack"), control && state.canGoPrevious),
        command(QStringLiteral("SeekToPlaybackPosition"), control && state.canSeek),
        command(QStringLiteral("ChangeShuffleMode"), control && state.shuffle.has_value()),
        command(QStringLiteral("ChangeRepeatMode"), control && state.loopStatus.has_value()),
    };
    const QList<double> rates = offeredRates(state.minimumRate, state.maximumRate);
    if (control && !rates.isEmpty()) {
        QVariantList offered;
        for (const double rate : rates)
            offered.append(rate);
        commands.append(command(QStringLiteral("ChangePlaybackRateCommand"), true,
                                {{QStringLiteral("kMRMediaRemoteCommandInfoSupportedPlaybackRates"), offered}}));
    }
    return commands;
}

std::optional<QString> MprisNowPlaying::localPlayerBundleIdentifier()
{
    const MprisPlayer *player = m_players.current();
    if (!player)
        return std::nullopt;
    return playerIdentifier(*player);
}

void MprisNowPlaying::getNowPlayingInfo(InfoCallback done)
{
    std::optional<QVariantMap> info = localNowPlayingInfo();
    m_scheduler.post([done = std::move(done), info = std::move(info)] { done(info); });
}

void MprisNowPlaying::getNowPlayingApplicationPID(std::function<void(qint32 pid)> done)
{
    // Players are told apart by bus name; the process number adds nothing a reader can check.
    m_scheduler.post([done = std::move(done)] { done(0); });
}

void MprisNowPlaying::getNowPlayingApplicationIsPlaying(std::function<void(bool playing)> done)
{
    const bool playing = m_players.current() && m_players.current()->isPlaying();
    m_scheduler.post([done = std::move(done), playing] { done(playing); });
}

bool MprisNowPlaying::sendCommand(qint32 number, const QVariantMap &options)
{
    MprisPlayer *player = m_players.current();
    if (!player || !player->state().canControl)
        return false;
    switch (number) {
    case Play:
        player->play();
        return true;
    case Pause:
        player->pause();
        return true;
    case TogglePlayPause:
        player->playPause();
        return true;
    case Stop:
        player->stop();
        return true;
    case NextTrack:
        player->next();
        return true;
    case PreviousTrack:
        player->previous();
        return true;
    case ChangePlaybackRate: {
        const auto rate = optionNumber(options, "kMRMediaRemoteOptionPlaybackRate");
        if (!rate || !offeredRates(player->state().minimumRate, player->state().maximumRate).contains(*rate))
            return false;
        player->setRate(*rate);
        return true;
    }
    case ChangeShuffleMode: {
        const auto mode = optionNumber(options, "kMRMediaRemoteOptionShuffleMode");
        if (!mode || !player->state().shuffle)
            return false;
        player->setShuffle(*mode != ShuffleOff);
        return true;
    }
    case ChangeRepeatMode: {
        const auto mode = optionNumber(options, "kMRMediaRemoteOptionRepeatMode");
        if (!mode || !player->state().loopStatus)
            return false;
        player->setLoopStatus(*mode == RepeatOne       ? QStringLiteral("Track")
                                  : *mode == RepeatAll ? QStringLiteral("Playlist")
                                                       : QStringLiteral("None"));
        return true;
    }
    default:
        return false;
    }
}

void MprisNowPlaying::setElapsedTime(double seconds)
{
    MprisPlayer *player = m_players.current();
    if (!player || !std::isfinite(seconds) || !player->state().canSeek)
        return;
    const qint64 length = player->state().track.length;
    double clamped = std::max(0.0, seconds);
    if (length > 0)
        clamped = std::min(clamped, double(length) / 1e6);
    player->setPosition(qint64(std::llround(clamped * 1e6)));
}

void MprisNowPlaying::unregisterForNotifications()
{
    m_registered = false;
    m_notification.cancel();
    m_infoPending = m_applicationPending = false;
}

void MprisNowPlaying::playerUpdated(bool application)
{
    m_infoPending = true;
    m_applicationPending = m_applicationPending || application;
    if (!m_registered || m_notification.isActive())
        return;
    // The first change of a quiet player goes out at once (after the rest of its burst); later
    // ones wait for the spacing.
    auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(NotificationDelay);
    if (m_lastPosted.count() >= 0) {
        const auto spaced = m_lastPosted + std::chrono::duration_cast<std::chrono::nanoseconds>(NotificationSpacing);
        delay = std::max(delay, spaced - m_clock.uptime());
    }
    QPointer<MprisNowPlaying> self(this);
    m_notification = m_scheduler.after(std::chrono::duration_cast<Scheduler::Duration>(delay), [self] {
        if (self)
            self->postPending();
    });
}

void MprisNowPlaying::postPending()
{
    if (!m_registered)
        return;
    m_lastPosted = m_clock.uptime();
    ++m_posted;
    // One notification per burst: every reader rereads everything on any of them.
    const bool application = std::exchange(m_applicationPending, false);
    m_infoPending = false;
    Q_EMIT notificationPosted(application ? applicationChanged() : infoChanged());
}
