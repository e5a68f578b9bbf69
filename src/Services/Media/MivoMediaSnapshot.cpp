/*
 * Turns now-playing data into the MediaState shown to the user, with an identity string, playback
 * rate, artwork and item ID beside it. There are two ways in: build() takes the loosely typed map
 * of a remote read, and fromRecord() takes an already typed record. Both refuse data without any
 * title, artist, album or duration, work out the owning application, apply the preferred player
 * and then decide which controls to offer. Both share the helpers for item IDs, source names and
 * identity, so the two routes follow the same rules there.
 */
#include "Services/Media/MivoMediaSnapshot.h"

#include "Base/MivoText.h"
#include "Platform/Applications.h"
#include "Platform/NowPlayingRecord.h"
#include "Services/Media/MivoMediaRemote.h"

#include <array>
#include <charconv>
#include <cmath>

namespace {

// Counted in UTF-8 bytes, not characters, and applied to item identifiers and links alike.
constexpr qsizetype MaximumIdentifierBytes = 8192;
// Put between the parts of an identity so that they can't run together: without it, title "AB"
// with artist "C" would equal title "A" with artist "BC".
constexpr QChar UnitSeparator(0x1f);

// Looks entries up under the keys the framework really uses.
class InfoReader
{
public:
    // Keeps a reference to the map and a bare pointer to the remote, so both must outlive the
    // reader.
    InfoReader(const QVariantMap &info, const MivoMediaRemote *remote) : m_info(info), m_remote(remote) { }

    QVariant entry(QLatin1StringView suffix) const
    {
        // The suffix "Title" gives "kMRMediaRemoteNowPlayingInfoTitle". The remote resolves that
        // name to the framework's key; without a remote the name itself is the key.
        const QString name = QLatin1StringView("kMRMediaRemoteNowPlayingInfo") + suffix;
        return m_info.value(m_remote ? m_remote->key(name) : name);
    }
    QString text(QLatin1StringView suffix) const
    {
        // The type is tested rather than converted, so a number or a byte array under a text key
        // reads as empty instead of turning up as a title.
        const QVariant value = entry(suffix);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }
    // Present and finite; else none.
    std::optional<double> finiteNumber(QLatin1StringView suffix) const
    {
        const auto number = mivoNumber(entry(suffix));
        return number && std::isfinite(*number) ? number : std::nullopt;
    }
    // Missing, non-numeric and non-finite values all become 0. Where a missing value must differ
    // from a real 0, finiteNumber() is used instead.
    double number(QLatin1StringView suffix) const { return finiteNumber(suffix).value_or(0); }
    std::optional<bool> flag(QLatin1StringView suffix) const
    {
        const auto number = mivoNumber(entry(suffix));
        // Only 0 and 1 count as an answer; a 2 or a missing entry gives none, which keeps
        // "unknown" apart from "no".
        if (!number || (*number != 0 && *number != 1))
            return std::nullopt;
        return *number == 1;
    }
    std::optional<QDateTime> date(QLatin1StringView suffix) const
    {
        const QVariant value = entry(suffix);
        return value.typeId() == QMetaType::QDateTime ? std::optional(value.toDateTime()) : std::nullopt;
    }
    std::optional<QByteArray> bytes(QLatin1StringView suffix) const
    {
        const QVariant value = entry(suffix);
        return value.typeId() == QMetaType::QByteArray ? std::optional(value.toByteArray()) : std::nullopt;
    }

private:
    const QVariantMap &m_info;
    const MivoMediaRemote *m_remote;
};

// Tries the process that reported the media, then the first running application with the same
// bundle ID, then falls back to the bundle ID itself. The process is used only if its identifier
// agrees, so a PID from another application can't lend its name.
QString sourceName(const std::optional<RunningApplication> &application, const std::optional<QString> &bundleID,
                   const Applications *applications)
{
    if (application && application->bundleIdentifier == bundleID && application->localizedName)
        return *application->localizedName;
    if (!bundleID)
        return QString();
    if (applications) {
        const QList<RunningApplication> running = applications->runningApplications(*bundleID);
        if (!running.isEmpty() && running.first().localizedName)
            return *running.first().localizedName;
    }
    return *bundleID;
}

} // namespace

std::optional<MivoMediaSnapshot::Result> MivoMediaSnapshot::build(const MivoRemoteResult &result,
                                                                  const Context &context)
{
    if (!result.info || result.info->isEmpty())
        return std::nullopt;
    const InfoReader info(*result.info, context.remote);
    using L = QLatin1StringView;

    MediaState state;
    state.duration = std::max(0.0, info.number(L("Duration")));
    state.title = MivoText::fromOutside(info.text(L("Title")));
    state.artist = MivoText::fromOutside(info.text(L("Artist")));
    state.album = MivoText::fromOutside(info.text(L("Album")));
    // A positive duration alone is enough to show something; without it, at least one of the three
    // texts must have survived cleaning.
    if (state.title.isEmpty() && state.artist.isEmpty() && state.album.isEmpty() && !(state.duration > 0))
        return std::nullopt;

    const double rate = info.number(L("PlaybackRate"));
    // A rate that is present decides, even against result.isPlaying: a rate of 0 means paused.
    // Only when the rate is missing or not finite does result.isPlaying count, and a playing item
    // then runs at 1.0.
    state.isPlaying = info.finiteNumber(L("PlaybackRate")) ? rate > 0 : result.isPlaying.value_or(false);
    const double effectiveRate = rate > 0 ? rate : (state.isPlaying ? 1.0 : 0.0);

    const double sampled = info.number(L("ElapsedTime"));
    state.elapsed = sampled >= 0 ? sampled : 0;
    // The sample is as old as its timestamp, so a playing item is moved forward to now. A paused
    // one stays where it was sampled.
    if (state.isPlaying) {
        if (const auto stamp = info.date(L("Timestamp")); stamp && stamp->isValid() && context.now.isValid()) {
            // A sample from the future counts as taken now: the position never runs backwards.
            const double age = double(stamp->msecsTo(context.now)) / 1000.0;
            // A sample of 30 s taken 10 s ago at rate 1.5 gives 30 + 1.5 * 10 = 45 s.
            const double candidate = state.elapsed + effectiveRate * std::max(0.0, age);
            // Extreme values can overflow to infinity; the sampled position is kept then.
            if (std::isfinite(candidate))
                state.elapsed = candidate;
        }
    }
    // A duration of 0 stands for unknown, and clamping to it would pin the position at the start.
    if (state.duration > 0)
        state.elapsed = std::min(state.elapsed, state.duration);

    std::optional<RunningApplication> application;
    if (result.pid && *result.pid >= 1 && context.applications)
        application = context.applications->runningApplication(*result.pid);
    // The bundle ID that came with the result wins; the process behind the PID is asked only when
    // there is none.
    std::optional<QString> bundleID = result.bundleID;
    if (!bundleID && application)
        bundleID = application->bundleIdentifier;

    // No preference accepts any source, while an empty preference matches none.
    // preferredBundleID() returns the empty one for a setting it doesn't know.
    if (context.preferredBundleID) {
        // A preferred player hides every other source.
        if (context.preferredBundleID->isEmpty() || bundleID != context.preferredBundleID)
            return std::nullopt;
    }

    state.source = MivoText::fromOutside(sourceName(application, bundleID, context.applications));
    const std::optional<QByteArray> artwork = info.bytes(L("ArtworkData"));
    const bool hasBundle = bundleID && !bundleID->isEmpty();
    // The raw value is kept beside the checked one: the identity uses any string found here, while
    // seeking and speed need one that mediaItemID() accepts.
    const QVariant rawItem = info.entry(L("ContentItemIdentifier"));
    const std::optional<QString> itemID = mediaItemID(rawItem);

    // Without a bundle ID there is no player to check a command against, so the controls assigned
    // here are left at their defaults.
    if (hasBundle) {
        state.supportsPlayPause = result.enabledCommands.contains(QStringLiteral("TogglePlayPause"));
        state.supportsNext = result.enabledCommands.contains(QStringLiteral("NextTrack"));
        state.supportsPrevious = result.enabledCommands.contains(QStringLiteral("PreviousTrack"));
        const bool seekEntry = result.adapter || (context.remote && context.remote->entries().setElapsedTime);
        // Seeking needs a known length, a player that allows it, an item that can be checked again
        // before the jump, and a way to send the position.
        state.supportsSeek = state.duration > 0 && result.supportsSeek && result.canValidateSeekItem && itemID
            && seekEntry;
    }

    // A paused item reports rate 0, so its default rate is shown instead: rate 0 with default 1.5
    // gives 1.5. A value outside the accepted range leaves playbackSpeed as it was.
    const double speed = rate > 0 ? rate : info.number(L("DefaultPlaybackRate"));
    if (speed > 0 && std::isfinite(speed) && speed <= MivoMediaSnapshot::MaximumPlaybackSpeed)
        state.playbackSpeed = speed;

    const bool speedEntry = result.adapter ? context.adapterIsJavaScript
                                           : (context.remote && context.remote->entries().sendCommand);
    if (itemID && hasBundle && result.canValidateSeekItem && !result.supportedPlaybackSpeeds.isEmpty() && speedEntry) {
        state.supportsPlaybackSpeed = true;
        state.supportedPlaybackSpeeds = MivoValueList<double>(result.supportedPlaybackSpeeds);
    }

    state.isExplicit = info.flag(L("IsExplicitTrack"));
    state.isLive = info.flag(L("IsAlwaysLive"));
    // IsLiveStream is read only when IsAlwaysLive gave no usable answer; a clear 0 there already
    // counts as one.
    if (!state.isLive)
        state.isLive = info.flag(L("IsLiveStream"));
    const QVariant format = info.entry(L("AudioFormat"));
    if (format.typeId() == QMetaType::QString)
        state.audioFormat = format.toString();
    if (const auto link = mediaLink(info.text(L("ExternalContentIdentifier"))))
        state.link = link->toString(QUrl::FullyEncoded);
    state.supportsCopyLink = state.link.has_value();
    state.available = true;

    Result out;
    // Must come before the state is moved into the result, because it reads the title, artist,
    // album and duration from it.
    out.identity = identity(bundleID, rawItem.typeId() == QMetaType::QString ? rawItem.toString() : QString(),
                            state.title, state.artist, state.album, state.duration);
    out.state = std::move(state);
    out.bundleID = bundleID;
    // This is the rate at which the position advances, 0 while paused, unlike state.playbackSpeed,
    // which can hold a speed for a paused item.
    out.rate = effectiveRate;
    out.artwork = artwork;
    if (const QString link = info.text(L("ArtworkURL")); !link.isEmpty())
        out.artworkURL = link;
    out.itemID = itemID;
    return out;
}

// Follows the same steps as build(), but the record's fields are typed, so the texts are taken as
// they stand and the position is worked out by the record from the uptime.
std::optional<MivoMediaSnapshot::Result> MivoMediaSnapshot::fromRecord(const NowPlayingRecord &record,
                                                                       const RecordContext &context)
{
    MediaState state;
    state.duration = std::isfinite(record.duration) ? std::max(0.0, record.duration) : 0;
    state.title = record.title;
    state.artist = record.artist;
    state.album = record.album;
    if (state.title.isEmpty() && state.artist.isEmpty() && state.album.isEmpty() && !(state.duration > 0))
        return std::nullopt;

    state.isPlaying = record.playing;
    const double rate = record.position.rate;
    // The playing flag decides here, not the rate: paused gives 0 even with rate 1.5, and playing
    // with rate 0 gives 1.0.
    const double effectiveRate = !state.isPlaying ? 0.0 : (rate > 0 ? rate : 1.0);
    state.elapsed = record.position.at(context.uptime, state.duration);

    std::optional<RunningApplication> application;
    if (record.player.pid >= 1 && context.applications)
        application = context.applications->runningApplication(record.player.pid);
    std::optional<QString> bundleID;
    // The player's own identifier comes first; the application found by PID fills in only when
    // that is empty.
    if (!record.player.identifier.isEmpty())
        bundleID = record.player.identifier;
    else if (application)
        bundleID = application->bundleIdentifier;
    if (context.preferredBundleID) {
        // A preferred player hides every other source.
        if (context.preferredBundleID->isEmpty() || bundleID != context.preferredBundleID)
            return std::nullopt;
    }
    state.source = MivoText::fromOutside(sourceName(application, bundleID, context.applications));

    using Kind = NowPlayingCommand::Kind;
    const std::optional<QString> itemID = mediaItemID(record.itemID);
    if (bundleID && !bundleID->isEmpty()) {
        state.supportsPlayPause = record.takes(Kind::togglePlayPause);
        state.supportsNext = record.takes(Kind::next);
        state.supportsPrevious = record.takes(Kind::previous);
        // Only an item the player names can be sought or sped up safely.
        state.supportsSeek = state.duration > 0 && record.takes(Kind::seek) && itemID;
        if (itemID && record.takes(Kind::rate) && !record.rates.isEmpty()) {
            state.supportsPlaybackSpeed = true;
            state.supportedPlaybackSpeeds = MivoValueList<double>(record.rates);
        }
    }
    const double speed = rate > 0 ? rate : record.defaultRate;
    if (speed > 0 && std::isfinite(speed) && speed <= MaximumPlaybackSpeed)
        state.playbackSpeed = speed;
    state.available = true;

    Result out;
    // Reads the state before it is moved away below. The record's item ID goes in unchecked, as
    // the raw one does in build().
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

// The result has three meanings: none for no preference, a bundle ID for a known player, and an
// empty string for any other setting, which makes both builders hide every source. Case is
// ignored, so "Spotify" and "spotify" are the same.
std::optional<QString> MivoMediaSnapshot::preferredBundleID(const QString &preferredSource)
{
    const QString source = preferredSource.toLower();
    if (source == QLatin1StringView("system"))
        return std::nullopt;
    if (source == QLatin1StringView("music"))
        return QStringLiteral("com.apple.Music");
    if (source == QLatin1StringView("spotify"))
        return QStringLiteral("com.spotify.client");
    return QString();
}

std::optional<QString> MivoMediaSnapshot::mediaItemID(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = value.toString();
    // 3000 characters of three bytes each make 9000 bytes and are refused. Blank text is refused
    // too, but accepted text is returned untrimmed, so that it still compares equal to the
    // player's own identifier.
    if (text.toUtf8().size() > MaximumIdentifierBytes || text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// Accepts web links with a host and spotify: links with something after the scheme. Missing text
// arrives here as an empty string, which is not a valid URL, and gives none.
std::optional<QUrl> MivoMediaSnapshot::mediaLink(const QString &text)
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
    // A link carrying a user name or password is refused, since the accepted one ends up in
    // state.link for copying.
    if (!url.userName().isEmpty() || !url.password().isEmpty())
        return std::nullopt;
    if (scheme == QLatin1StringView("spotify")) {
        // "spotify:" alone is 8 characters long, so anything up to that length names nothing.
        if (url.toString(QUrl::FullyEncoded).size() <= 8)
            return std::nullopt;
    } else if (url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

// A missing bundle ID becomes an empty part, so each part keeps its place. Changing the order, the
// separator or the number format changes the identity of every item.
QString MivoMediaSnapshot::identity(const std::optional<QString> &bundleID, const QString &rawItemID,
                                    const QString &title, const QString &artist, const QString &album, double duration)
{
    return bundleID.value_or(QString()) + UnitSeparator + rawItemID + UnitSeparator + title + UnitSeparator + artist
        + UnitSeparator + album + UnitSeparator + decimalText(duration);
}

// Gives the shortest text that reads back as the same number, independent of the locale. A whole
// number gets a decimal part: 180 becomes "180.0", while 212.5 and 1e+30 stay as they are, and
// infinity or NaN is returned without a suffix.
QString MivoMediaSnapshot::decimalText(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc())
        return QStringLiteral("0.0");
    QString text = QString::fromLatin1(buffer.data(), end - buffer.data());
    if (!std::isfinite(value))
        return text;
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QLatin1StringView(".0");
    return text;
}
