/*
 * Mirrors one player's MPRIS properties in a cached state, fed by bus signals and asynchronous
 * replies. Full reads and change signals meet in the two apply functions, which take over the
 * values they accept and keep the old ones otherwise; commit then compares with the state before
 * and emits changed on a difference. The position is stored with the time it was sampled and run
 * forward from there, and is asked for again when track, status or rate changes. Commands are sent
 * without waiting and leave the cache alone, so their effect shows when the player reports it.
 */
#include "Platform/Linux/MprisPlayer.h"

#include "Base/Clock.h"
#include "Base/Text.h"
#include "Platform/Linux/LinuxBus.h"
#include "Platform/Linux/MprisValues.h"
#include "Platform/Linux/OutsideText.h"

#include <QtCore/QPointer>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

#include <algorithm>
#include <cmath>

namespace {

// A player that does not answer within this long is treated as having answered nothing.
constexpr int PlayerCallTimeoutMs = 2000;
// Longer than any real track (a week), so arithmetic on it never overflows.
constexpr qint64 MaximumLength = qint64(7) * 24 * 3600 * 1000000;
// Bounds what a player may report: a higher value is dropped, not cut down to this.
constexpr double MaximumRate = 100;
// What a desktop entry name may hold.
constexpr qsizetype MaximumName = 255;
constexpr qsizetype MaximumUrl = 4096;
// The item identifier the readers accept is at most 8,192 UTF-8 bytes.
constexpr qsizetype MaximumTrackID = 2048;

// An object path as D-Bus defines it; anything else cannot be sent back as one.
bool isObjectPath(const QString &text)
{
    if (!text.startsWith(QLatin1Char('/')))
        return false;
    // The root path is the one path that may end in a slash.
    if (text.size() == 1)
        return true;
    if (text.endsWith(QLatin1Char('/')) || text.contains(QLatin1StringView("//")))
        return false;
    // ASCII only, where QChar::isLetter would let other letters through: "/track/7" passes,
    // "/track-7" fails at the hyphen.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'
            || c == u'/';
    });
}

QString mprisJoinedText(const QVariant &value)
{
    // Joined before cleaning, so artists A and B become "A, B" and the result is treated as one
    // text.
    const auto list = MprisValues::texts(value);
    return list ? Text::fromOutside(list->join(QStringLiteral(", "))) : QString();
}

QString mprisDisplayedText(const QVariant &value)
{
    return Text::fromOutside(MprisValues::text(value).value_or(QString()));
}

MprisPlayer::Track readTrack(const QVariantMap &metadata)
{
    // Starts from an empty track, so a field missing from the new metadata does not linger from
    // the track before.
    MprisPlayer::Track track;
    track.title = mprisDisplayedText(metadata.value(QStringLiteral("xesam:title")));
    track.artist = mprisJoinedText(metadata.value(QStringLiteral("xesam:artist")));
    track.album = mprisDisplayedText(metadata.value(QStringLiteral("xesam:album")));
    // "/org/mpris/MediaPlayer2/TrackList/NoTrack" means no track at all.
    const QString id = OutsideText::identifier(
        MprisValues::path(metadata.value(QStringLiteral("mpris:trackid"))).value_or(QString()), MaximumTrackID);
    // The ID then stays empty, which makes setPosition refuse to seek.
    if (id != QLatin1StringView("/org/mpris/MediaPlayer2/TrackList/NoTrack"))
        track.trackID = id;
    // Zero stands for an unknown length, and a negative one is raised to it; position() then
    // applies no upper limit.
    track.length = std::clamp<qint64>(MprisValues::integer(metadata.value(QStringLiteral("mpris:length"))).value_or(0),
                                      0, MaximumLength);
    track.artUrl = OutsideText::identifier(
        MprisValues::text(metadata.value(QStringLiteral("mpris:artUrl"))).value_or(QString()), MaximumUrl);
    return track;
}

} // namespace

MprisPlayer::MprisPlayer(const QDBusConnection &bus, const QString &busName, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_bus(bus),
      m_busName(busName),
      m_clock(clock)
{
    // Subscribed before the first read, so a change that falls between the two is not lost. The
    // slots are found by their signature text at run time: renaming one or changing its parameters
    // still compiles, but the signal no longer arrives.
    m_bus.connect(m_busName, pathName(), LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(m_busName, pathName(), playerInterface(), QStringLiteral("Seeked"), this, SLOT(onSeeked(qlonglong)));
    // A player already playing at start is read at once, not on its next change.
    getAll(rootInterface());
    getAll(playerInterface());
}

MprisPlayer::~MprisPlayer()
{
    // The arguments must match those given to connect, or the subscription is not found.
    m_bus.disconnect(m_busName, pathName(), LinuxBus::propertiesInterface(), QStringLiteral("PropertiesChanged"), this,
                     SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.disconnect(m_busName, pathName(), playerInterface(), QStringLiteral("Seeked"), this,
                     SLOT(onSeeked(qlonglong)));
}

std::chrono::nanoseconds MprisPlayer::now() const { return m_clock.uptime(); }

void MprisPlayer::getAll(const QString &interface)
{
    // The constructor's two reads raise this to 2, so ready waits for both answers, in whichever
    // order they come. An error answer is counted down like a good one, but leaves m_answered as
    // it was.
    ++m_pending;
    LinuxBus::getAll(m_bus, m_busName, pathName(), interface, PlayerCallTimeoutMs, this,
                     [this, interface](const QDBusMessage &answer) {
                         const QDBusReply<QVariantMap> reply(answer);
                         if (reply.isValid()) {
                             m_answered = true;
                             if (interface == rootInterface())
                                 applyRootProperties(reply.value());
                             else
                                 applyPlayerProperties(reply.value());
                         }
                         // Comes after the values are applied, so listeners of ready see them. A
                         // later read, started by invalidated properties, can bring the count back
                         // to 0 and emit ready again.
                         if (--m_pending == 0)
                             Q_EMIT ready();
                     });
}

void MprisPlayer::readPosition()
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, pathName(), LinuxBus::propertiesInterface(),
                                                          QStringLiteral("Get"));
    message << playerInterface() << QStringLiteral("Position");
    LinuxBus::callAsync(m_bus, std::move(message), PlayerCallTimeoutMs, this, [this](const QDBusMessage &answer) {
        const QDBusReply<QDBusVariant> reply(answer);
        if (!reply.isValid())
            return;
        // Passed on as if the player had announced it, so it gets the same limits and the same
        // jump test. With Position alone in the map, neither track, status nor rate can differ, so
        // this answer starts no further read.
        if (const auto position = MprisValues::integer(reply.value().variant()))
            applyPlayerProperties({{QStringLiteral("Position"), *position}});
    });
}

void MprisPlayer::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                      const QStringList &invalidated)
{
    if (interface == playerInterface()) {
        // What the signal does carry is applied right away, without waiting for the fuller read
        // below.
        applyPlayerProperties(changed);
        // A player that only says a value changed is asked for the new ones.
        if (!invalidated.isEmpty())
            getAll(playerInterface());
    } else if (interface == rootInterface()) {
        applyRootProperties(changed);
    }
}

void MprisPlayer::onSeeked(qlonglong position)
{
    // The state itself does not change here; the true passed to commit is what sends the signal,
    // however short the seek.
    const State previous = m_state;
    sample(std::clamp<qint64>(position, 0, MaximumLength));
    commit(previous, true);
}

qint64 MprisPlayer::position() const
{
    qint64 position = m_position;
    if (isPlaying()) {
        // A sample of 10000000 taken 2 s ago at rate 1.5 gives 13000000. The lower limit of 0
        // keeps a negative interval from running the position backwards.
        const double elapsed = std::chrono::duration<double, std::micro>(now() - m_sampledAt).count();
        position += qint64(std::max(0.0, elapsed) * m_state.rate);
    }
    // The prediction would otherwise run past the end while the player has yet to report its next
    // track.
    if (m_state.track.length > 0)
        position = std::min(position, m_state.track.length);
    return std::max<qint64>(0, position);
}

void MprisPlayer::sample(qint64 position)
{
    // Position and time belong together: setting one without the other would make position() add
    // the wrong stretch of time.
    m_position = position;
    m_sampledAt = now();
}

void MprisPlayer::applyPlayerProperties(const QVariantMap &properties)
{
    const State previous = m_state;
    // Carry the position to now at the old rate and status before either changes.
    const qint64 carried = position();
    // This is the live state, not a copy: from here on position() would mix new values with the
    // old sample, and the old values remain in previous alone.
    State &next = m_state;
    // A property missing from the map keeps its old value, since a change signal names just part
    // of them.
    const auto flag = [&properties](const char *name, bool *into) {
        if (const auto value = MprisValues::boolean(properties.value(QLatin1StringView(name))))
            *into = *value;
    };
    if (const auto metadata = MprisValues::dictionary(properties.value(QStringLiteral("Metadata"))))
        next.track = readTrack(*metadata);
    // An unknown status is ignored and the last known one stays.
    if (const auto status = MprisValues::text(properties.value(QStringLiteral("PlaybackStatus")))) {
        if (*status == QLatin1StringView("Playing") || *status == QLatin1StringView("Paused")
            || *status == QLatin1StringView("Stopped"))
            next.status = *status;
    }
    const auto rate = [&properties](const char *name) -> std::optional<double> {
        const auto value = MprisValues::number(properties.value(QLatin1StringView(name)));
        if (!value || *value < 0 || *value > MaximumRate)
            return std::nullopt;
        return value;
    };
    // Zero may stand as a limit but not as the rate: whether the player runs is told by its
    // status, and the last real speed is kept for when it resumes.
    if (const auto value = rate("Rate"); value && *value > 0)
        next.rate = *value;
    if (const auto value = rate("MinimumRate"))
        next.minimumRate = *value;
    if (const auto value = rate("MaximumRate"))
        next.maximumRate = *value;
    if (const auto shuffle = MprisValues::boolean(properties.value(QStringLiteral("Shuffle"))))
        next.shuffle = *shuffle;
    if (const auto loop = MprisValues::text(properties.value(QStringLiteral("LoopStatus")))) {
        if (*loop == QLatin1StringView("None") || *loop == QLatin1StringView("Track")
            || *loop == QLatin1StringView("Playlist"))
            next.loopStatus = *loop;
    }
    flag("CanPlay", &next.canPlay);
    flag("CanPause", &next.canPause);
    flag("CanGoNext", &next.canGoNext);
    flag("CanGoPrevious", &next.canGoPrevious);
    flag("CanSeek", &next.canSeek);
    flag("CanControl", &next.canControl);

    bool jumped = false;
    // With 60000000 predicted and 75000000 announced, the 15000000 between them is measured
    // against the tolerance; a difference of exactly the tolerance is still no jump.
    if (const auto announced = MprisValues::integer(properties.value(QStringLiteral("Position")))) {
        const qint64 position = std::clamp<qint64>(*announced, 0, MaximumLength);
        // A player that announces every tick moves along the prediction: kept, but no news.
        jumped = std::abs(position - carried)
            > std::chrono::duration_cast<std::chrono::microseconds>(PositionTolerance).count();
        sample(position);
    } else {
        // Moves the sample to now, so time already played is not counted again at the new rate.
        // From 10 s, 4 s at rate 1 store 14 s, and one second at rate 2 then gives 16 s; with the
        // old sample it would be 10 + 5 × 2 = 20 s.
        sample(carried);
    }
    if (next.track != previous.track) {
        // A new track starts wherever the player says, which it may not say: ask.
        if (!properties.contains(QStringLiteral("Position")))
            sample(0);
        // Asked even if the map held a position; until the answer comes, the value just sampled
        // serves.
        readPosition();
    } else if (next.status != previous.status || next.rate != previous.rate) {
        // The carried position assumes the change happened when its signal arrived; the player's
        // own value corrects that delay.
        readPosition();
    }
    // Marks the moment playing began, by resuming or by a new track while playing. A pause or a
    // changed capability leaves it alone.
    if ((next.status == QLatin1StringView("Playing") && previous.status != QLatin1StringView("Playing"))
        || (next.track != previous.track && next.status == QLatin1StringView("Playing")))
        m_lastActive = now();
    // One commit for the whole map, so several properties changed together are announced once.
    commit(previous, jumped);
}

void MprisPlayer::applyRootProperties(const QVariantMap &properties)
{
    const State previous = m_state;
    if (const auto identity = MprisValues::text(properties.value(QStringLiteral("Identity"))))
        m_state.identity = Text::fromOutside(*identity);
    if (const auto entry = MprisValues::text(properties.value(QStringLiteral("DesktopEntry"))))
        m_state.desktopEntry = OutsideText::identifier(*entry, MaximumName);
    if (const auto raise = MprisValues::boolean(properties.value(QStringLiteral("CanRaise"))))
        m_state.canRaise = *raise;
    // The root interface holds no position, so there is no jump to report.
    commit(previous, false);
}

void MprisPlayer::commit(const State &previous, bool positionJumped)
{
    // Players repeat the same change; only a difference is news.
    if (m_state != previous || positionJumped)
        Q_EMIT changed();
}

void MprisPlayer::call(const QString &method, const QVariantList &arguments, const QString &interface)
{
    // With auto-start off, a command to a player that has just quit does not make the bus launch
    // it again.
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, pathName(), interface, method);
    message.setArguments(arguments);
    // Fire and forget: the player's own signals report the outcome.
    message.setAutoStartService(false);
    m_bus.asyncCall(message, PlayerCallTimeoutMs);
}

void MprisPlayer::setProperty(const QString &name, const QVariant &value)
{
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, pathName(), LinuxBus::propertiesInterface(),
                                                          QStringLiteral("Set"));
    // Set takes its value as a D-Bus variant; without the wrapper a bare boolean or double would
    // be sent and the signature would not match.
    message << playerInterface() << name << QVariant::fromValue(QDBusVariant(value));
    m_bus.asyncCall(message, PlayerCallTimeoutMs);
}

void MprisPlayer::playPause() { call(QStringLiteral("PlayPause")); }
void MprisPlayer::play() { call(QStringLiteral("Play")); }
void MprisPlayer::pause() { call(QStringLiteral("Pause")); }
void MprisPlayer::stop() { call(QStringLiteral("Stop")); }
void MprisPlayer::next() { call(QStringLiteral("Next")); }
void MprisPlayer::previous() { call(QStringLiteral("Previous")); }
// Raise belongs to the root interface, so the default of call does not serve here.
void MprisPlayer::raise() { call(QStringLiteral("Raise"), {}, rootInterface()); }

bool MprisPlayer::setPosition(qint64 microseconds)
{
    // An ID that is no object path cannot be put into the message, so false tells the caller
    // nothing was sent.
    if (!isObjectPath(m_state.track.trackID))
        return false;
    // The track ID goes along so that a player already on another track can ignore the request.
    // The position is not limited here; the caller must keep it within the track.
    call(QStringLiteral("SetPosition"),
         {QVariant::fromValue(QDBusObjectPath(m_state.track.trackID)), qlonglong(microseconds)});
    return true;
}

// These setters check nothing: the caller keeps the rate within the player's limits and passes one
// of the status words MPRIS defines.
void MprisPlayer::setRate(double rate) { setProperty(QStringLiteral("Rate"), rate); }
void MprisPlayer::setShuffle(bool on) { setProperty(QStringLiteral("Shuffle"), on); }
void MprisPlayer::setLoopStatus(const QString &status) { setProperty(QStringLiteral("LoopStatus"), status); }
