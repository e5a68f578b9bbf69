#pragma once

#include "Models/MediaState.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QVariant>

#include <chrono>
#include <optional>

class Applications;
struct NowPlayingRecord;

// Turns a now-playing record into a candidate now-playing state, with the facts applying it
// needs. Every source's reading reaches it as a record: a host's own source, the private
// framework's reads and the adapter's frames (MediaRemoteRecord) alike.
class MediaSnapshot final
{
public:
    // The fastest playback speed offered or asked for, and how close an advertised speed must
    // be to a requested one to match it.
    static constexpr double MaximumPlaybackSpeed = 16;
    static constexpr double PlaybackSpeedMatch = 1e-6;

    struct Result
    {
        MediaState state;
        std::optional<QString> bundleID;
        // The effective playback rate.
        double rate = 0;
        QString identity;
        std::optional<QByteArray> artwork;
        // A link to the artwork, for a source that names its image instead of sending it.
        std::optional<QString> artworkURL;
        std::optional<QString> itemID;
        bool operator==(const Result &) const = default;
    };

    // What reading a record needs besides the record.
    struct RecordContext
    {
        // From preferredBundleID().
        std::optional<QString> preferredBundleID;
        // Running applications, for the player's name; may be null.
        const Applications *applications = nullptr;
        // Uptime, for the age of the position sample.
        std::chrono::nanoseconds uptime{0};
    };
    // None when the record describes nothing, or a player other than the preferred one. Seeking
    // and speeds are offered only for an item the player names.
    static std::optional<Result> fromRecord(const NowPlayingRecord &record, const RecordContext &context);

    // None for "system", the player's bundle identifier for "music" and "spotify" (any case),
    // empty text for anything else (which matches no source).
    static std::optional<QString> preferredBundleID(const QString &preferredSource);
    // The preferred player's name for users ("Spotify"); empty for "system" and for anything
    // that names no player.
    static QString preferredPlayerName(const QString &preferredSource);
    // A text of at most 8,192 UTF-8 bytes that is not blank, untrimmed; else none.
    static std::optional<QString> mediaItemID(const QVariant &value);
    // An http, https or spotify link without credentials; else none.
    static std::optional<QUrl> mediaLink(const QString &text);
    // Equal texts mean the same item of the same source.
    static QString identity(const std::optional<QString> &bundleID, const QString &rawItemID, const QString &title,
                            const QString &artist, const QString &album, double duration);
    // The shortest text that reads back as the same double, always with a fractional part
    // ("0.0", "1.5", "1e-05").
    static QString decimalText(double value);
};
