/*
 * Sends playback commands to a now-playing source after checking them against a record read during
 * the call. Each function relies on recordOf(), which yields nothing once the player, or the item
 * asked for, no longer matches, so a seek or rate change meant for an earlier item is refused. No
 * state is kept between calls.
 */
#include "Services/Media/MediaSourceCommands.h"

#include "Platform/NowPlayingSource.h"
#include "Services/Media/MediaSnapshot.h"

#include <algorithm>
#include <cmath>

namespace {

// The source's record when it comes from `player` and names item `itemID` (when one is asked for).
std::optional<NowPlayingRecord> recordOf(const NowPlayingSource &source, const QString &player,
                                         const std::optional<QString> &itemID = std::nullopt)
{
    if (player.isEmpty())
        return std::nullopt;
    std::optional<NowPlayingRecord> record = source.record();
    if (!record || record->player.identifier != player)
        return std::nullopt;
    // An item ID that mediaItemID() refuses, such as a blank one, never matches, even if the
    // record carries the same text.
    if (itemID && (!MediaSnapshot::mediaItemID(*itemID) || record->itemID != *itemID))
        return std::nullopt;
    return record;
}

} // namespace

namespace MediaSourceCommands {

bool isCurrent(const NowPlayingSource &source, const QString &player) { return recordOf(source, player).has_value(); }

bool takes(const NowPlayingSource &source, NowPlayingCommand::Kind kind, const QString &player)
{
    const std::optional<NowPlayingRecord> record = recordOf(source, player);
    return record && record->takes(kind);
}

bool send(NowPlayingSource &source, NowPlayingCommand::Kind kind, const QString &player)
{
    return takes(source, kind, player) && source.send(NowPlayingCommand::of(kind));
}

bool seek(NowPlayingSource &source, double position, const QString &player, const QString &itemID)
{
    if (!std::isfinite(position))
        return false;
    const std::optional<NowPlayingRecord> record = recordOf(source, player, itemID);
    // Written as a negation so that a NaN duration fails as well.
    if (!record || !record->takes(NowPlayingCommand::Kind::seek) || !(record->duration > 0))
        return false;
    // On an item of 180 seconds, 200 is sent as 180 and -5 as 0.
    return source.send(NowPlayingCommand::seek(std::clamp(position, 0.0, record->duration)));
}

bool setRate(NowPlayingSource &source, double rate, const QString &player, const QString &itemID)
{
    if (!std::isfinite(rate) || rate <= 0 || rate > MediaSnapshot::MaximumPlaybackSpeed)
        return false;
    const std::optional<NowPlayingRecord> record = recordOf(source, player, itemID);
    if (!record || !record->takes(NowPlayingCommand::Kind::rate))
        return false;
    const auto matched = std::find_if(record->rates.begin(), record->rates.end(), [rate](double offered) {
        return std::abs(offered - rate) < MediaSnapshot::PlaybackSpeedMatch;
    });
    // The offered value is sent, not the requested one: 1.5000004 lies within 1e-6 of an offered
    // 1.5, so 1.5 goes out.
    return matched != record->rates.end() && source.send(NowPlayingCommand::rate(*matched));
}

} // namespace MediaSourceCommands
