/*
 * Builds a candidate playing state from a now-playing record, or none when the record describes
 * nothing or belongs to a player that is not preferred. fromRecord() is the main path: it bounds
 * the numbers, settles the bundle identifier, applies the preference, then fills in the
 * capabilities and the identity. The helpers keep no state; mediaItemID() and mediaLink() turn
 * unfit text into none, which in turn switches off seeking, speeds or link copying.
 * preferredBundleID() makes the value that the context carries into fromRecord().
 */
#include "Services/Media/MediaSnapshot.h"

#include "Base/Text.h"
#include "Platform/Applications.h"
#include "Platform/NowPlayingRecord.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr qsizetype MaximumIdentifierBytes = 8192;
constexpr QChar UnitSeparator(0x1f);

// The player's name for users: its application's, else the name it gives itself. An identifier
// ("com.spotify.client") is no name for users, so without either the name is empty.
QString sourceName(const std::optional<RunningApplication> &application, const std::optional<QString> &bundleID,
                   const Applications *applications, const QString &playerName)
{
    // The process behind the record is asked first, but only if its bundle matches the identifier;
    // otherwise a process of another application would lend the player its name.
    if (application && application->bundleIdentifier == bundleID && application->localizedName)
        return *application->localizedName;
    if (bundleID && applications) {
        const QList<RunningApplication> running = applications->runningApplications(*bundleID);
        if (!running.isEmpty() && running.first().localizedName)
            return *running.first().localizedName;
    }
    return playerName;
}

} // namespace

std::optional<MediaSnapshot::Result> MediaSnapshot::fromRecord(const NowPlayingRecord &record,
                                                               const RecordContext &context)
{
    MediaState state;
    // Infinite, NaN and negative durations all become 0, which the checks below treat as no
    // duration.
    state.duration = std::isfinite(record.duration) ? std::max(0.0, record.duration) : 0;
    state.title = record.title;
    state.artist = record.artist;
    state.album = record.album;
    if (state.title.isEmpty() && state.artist.isEmpty() && state.album.isEmpty() && !(state.duration > 0))
        return std::nullopt;

    state.isPlaying = record.playing;
    const double rate = record.position.rate;
    // A paused record counts as 0 whatever it reports, and a playing one without a positive rate
    // as 1: playing at 0 gives 1.0, paused at 1.5 gives 0.0.
    const double effectiveRate = !state.isPlaying ? 0.0 : (rate > 0 ? rate : 1.0);
    state.elapsed = record.position.at(context.uptime, state.duration);

    std::optional<RunningApplication> application;
    if (record.player.pid >= 1 && context.applications)
        application = context.applications->runningApplication(record.player.pid);
    std::optional<QString> bundleID;
    if (!record.player.identifier.isEmpty())
        bundleID = record.player.identifier;
    else if (application)
        bundleID = application->bundleIdentifier;
    // No value means no preference, while an empty one refuses every record, even one whose bundle
    // identifier is empty too.
    if (context.preferredBundleID) {
        // A preferred player hides every other source.
        if (context.preferredBundleID->isEmpty() || bundleID != context.preferredBundleID)
            return std::nullopt;
    }
    state.source = Text::fromOutside(sourceName(application, bundleID, context.applications, record.player.name));

    using Kind = NowPlayingCommand::Kind;
    const std::optional<QString> itemID = mediaItemID(record.itemID);
    // Without a bundle identifier there is no player to aim a command at, so the support flags
    // keep their defaults.
    if (bundleID && !bundleID->isEmpty()) {
        state.supportsPlayPause = record.takes(Kind::togglePlayPause);
        state.supportsNext = record.takes(Kind::next);
        state.supportsPrevious = record.takes(Kind::previous);
        // Only an item the player names can be sought or sped up safely.
        state.supportsSeek = state.duration > 0 && record.takes(Kind::seek) && itemID;
        if (itemID && record.takes(Kind::rate) && !record.rates.isEmpty()) {
            state.supportsPlaybackSpeed = true;
            state.supportedPlaybackSpeeds = ValueList<double>(record.rates);
        }
    }
    // When the rate is not positive, the default rate stands in for it. A speed above 16 or not
    // finite leaves playbackSpeed as it was.
    const double speed = rate > 0 ? rate : record.defaultRate;
    if (speed > 0 && std::isfinite(speed) && speed <= MaximumPlaybackSpeed)
        state.playbackSpeed = speed;
    state.isExplicit = record.explicitItem;
    state.isLive = record.live;
    state.audioFormat = record.audioFormat;
    if (const auto link = mediaLink(record.link))
        state.link = link->toString(QUrl::FullyEncoded);
    state.supportsCopyLink = state.link.has_value();
    state.available = true;

    Result out;
    // The identity takes the raw item ID, not the checked one, so an ID refused by mediaItemID()
    // still tells items apart.
    out.identity = identity(bundleID, record.itemID, state.title, state.artist, state.album, state.duration);
    out.state = std::move(state);
    out.bundleID = bundleID;
    out.rate = effectiveRate;
    out.artwork = record.artwork;
    if (!record.artworkURL.isEmpty())
        out.artworkURL = record.artworkURL;
    out.itemID = itemID;
    return out;
}

std::optional<QString> MediaSnapshot::preferredBundleID(const QString &preferredSource)
{
    const QString source = preferredSource.toLower();
    if (source == QLatin1StringView("system"))
        return std::nullopt;
    if (source == QLatin1StringView("music"))
        return QStringLiteral("com.apple.Music");
    if (source == QLatin1StringView("spotify"))
        return QStringLiteral("com.spotify.client");
    // Empty rather than none, because none would let every source through.
    return QString();
}

QString MediaSnapshot::preferredPlayerName(const QString &preferredSource)
{
    const QString source = preferredSource.toLower();
    if (source == QLatin1StringView("music"))
        return QStringLiteral("Music");
    if (source == QLatin1StringView("spotify"))
        return QStringLiteral("Spotify");
    return QString();
}

std::optional<QString> MediaSnapshot::mediaItemID(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    // Trimming only tests for blank text. The identifier is returned with its spaces, so it still
    // equals the one in the record.
    if (text.toUtf8().size() > MaximumIdentifierBytes || text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QUrl> MediaSnapshot::mediaLink(const QString &text)
{
    if (text.toUtf8().size() > MaximumIdentifierBytes)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http")
        && scheme != QLatin1StringView("spotify"))
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    if (scheme == QLatin1StringView("spotify")) {
        // "spotify:" alone is 8 characters, so a link needs at least one more after the colon.
        if (url.toString(QUrl::FullyEncoded).size() <= 8)
            return std::nullopt;
    } else if (url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

QString MediaSnapshot::identity(const std::optional<QString> &bundleID, const QString &rawItemID, const QString &title,
                                const QString &artist, const QString &album, double duration)
{
    // The separator keeps neighbouring fields apart: title "AB" with artist "C" differs from title
    // "A" with artist "BC".
    return bundleID.value_or(QString()) + UnitSeparator + rawItemID + UnitSeparator + title + UnitSeparator + artist
        + UnitSeparator + album + UnitSeparator + decimalText(duration);
}

QString MediaSnapshot::decimalText(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer.data(), end - buffer.data());
    // Infinity and NaN have neither a point nor, for "inf", an exponent letter, so without this
    // they could gain a meaningless ".0".
    if (!std::isfinite(value))
        return text;
    // A value of 180 is written as "180" and gains ".0", while "1.5" and "1e-05" stay as they are.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QLatin1StringView(".0");
    return text;
}
