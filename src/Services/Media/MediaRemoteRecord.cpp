#include "Services/Media/MediaRemoteRecord.h"

#include "Base/Text.h"
#include "Services/Media/MediaRemoteKeys.h"
#include "Services/Media/RemoteResult.h"

#include <cmath>

namespace {

// Looks entries up under the keys the framework really uses.
class InfoReader
{
public:
    InfoReader(const QVariantMap &info, const NowPlayingFramework *framework) : m_info(info), m_framework(framework) { }

    QVariant entry(QLatin1StringView suffix) const
    {
        return m_info.value(MediaRemoteKeys::resolve(m_framework, MediaRemoteKeys::info(suffix)));
    }
    QString text(QLatin1StringView suffix) const
    {
        const QVariant value = entry(suffix);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    }
    // Present and finite; else none.
    std::optional<double> finiteNumber(QLatin1StringView suffix) const
    {
        const auto number = remoteNumber(entry(suffix));
        return number && std::isfinite(*number) ? number : std::nullopt;
    }
    double number(QLatin1StringView suffix) const { return finiteNumber(suffix).value_or(0); }
    std::optional<bool> flag(QLatin1StringView suffix) const
    {
        const auto number = remoteNumber(entry(suffix));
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
    const NowPlayingFramework *m_framework;
};

} // namespace

std::optional<NowPlayingRecord> MediaRemoteRecord::fromReading(const RemoteResult &result, const Context &context)
{
    if (!result.info || result.info->isEmpty())
        return std::nullopt;
    const InfoReader info(*result.info, context.framework);
    using L = QLatin1StringView;

    NowPlayingRecord record;
    record.duration = std::max(0.0, info.number(L("Duration")));
    record.title = Text::fromOutside(info.text(L("Title")));
    record.artist = Text::fromOutside(info.text(L("Artist")));
    record.album = Text::fromOutside(info.text(L("Album")));
    if (record.title.isEmpty() && record.artist.isEmpty() && record.album.isEmpty() && !(record.duration > 0))
        return std::nullopt;

    // The rate entry, when there is one, says whether the item plays; else the framework's flag.
    const double rate = info.number(L("PlaybackRate"));
    record.playing = info.finiteNumber(L("PlaybackRate")) ? rate > 0 : result.isPlaying.value_or(false);
    const double effectiveRate = rate > 0 ? rate : (record.playing ? 1.0 : 0.0);

    // The sample is carried to now here, by its wall-clock stamp; the record's position is then
    // sampled now, so it runs on from there at the rate.
    const double sampled = info.number(L("ElapsedTime"));
    double elapsed = sampled >= 0 ? sampled : 0;
    if (record.playing) {
        if (const auto stamp = info.date(L("Timestamp")); stamp && stamp->isValid() && context.now.isValid()) {
            // A sample from the future counts as taken now: the position never runs backwards.
            const double age = double(stamp->msecsTo(context.now)) / 1000.0;
            const double candidate = elapsed + effectiveRate * std::max(0.0, age);
            if (std::isfinite(candidate))
                elapsed = candidate;
        }
    }
    record.position = {elapsed, context.uptime, rate > 0 ? rate : 0};
    record.defaultRate = info.number(L("DefaultPlaybackRate"));

    record.player.identifier = result.bundleID.value_or(QString());
    record.player.pid = result.pid && *result.pid >= 1 ? *result.pid : 0;

    // A command counts only where the framework (or the adapter) can carry it out, and seeking
    // and speeds only for an item that can be told apart from the next one.
    using Kind = NowPlayingCommand::Kind;
    const QSet<QString> &enabled = result.enabledCommands;
    if (enabled.contains(QStringLiteral("TogglePlayPause")))
        record.commands |= Kind::togglePlayPause;
    if (enabled.contains(QStringLiteral("NextTrack")))
        record.commands |= Kind::next;
    if (enabled.contains(QStringLiteral("PreviousTrack")))
        record.commands |= Kind::previous;
    const bool seekEntry = result.adapter || context.entries.setElapsedTime;
    if (result.supportsSeek && result.canValidateSeekItem && seekEntry)
        record.commands |= Kind::seek;
    const bool speedEntry = result.adapter ? context.adapterIsJavaScript : context.entries.sendCommand;
    if (result.canValidateSeekItem && speedEntry && !result.supportedPlaybackSpeeds.isEmpty()) {
        record.commands |= Kind::rate;
        record.rates = result.supportedPlaybackSpeeds;
    }

    const QVariant item = info.entry(L("ContentItemIdentifier"));
    if (item.typeId() == QMetaType::QString)
        record.itemID = item.toString();
    record.artwork = info.bytes(L("ArtworkData"));
    record.artworkURL = info.text(L("ArtworkURL"));
    record.explicitItem = info.flag(L("IsExplicitTrack"));
    record.live = info.flag(L("IsAlwaysLive"));
    if (!record.live)
        record.live = info.flag(L("IsLiveStream"));
    const QVariant format = info.entry(L("AudioFormat"));
    if (format.typeId() == QMetaType::QString)
        record.audioFormat = format.toString();
    record.link = info.text(L("ExternalContentIdentifier"));
    return record;
}
