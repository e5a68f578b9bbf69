#pragma once

#include "Models/MediaState.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

class MediaDefinition;

// What a player's read script answers: one JSON object, keys equal to the field names. Null
// counts as absent; a missing "available" or a value of another JSON type makes it unreadable.
struct MediaScriptTrack
{
    bool available = false;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    std::optional<bool> isPlaying;
    std::optional<double> duration;
    std::optional<double> elapsed;
    std::optional<QString> artworkURL;
    std::optional<QString> trackID;
    std::optional<bool> isShuffling;
    std::optional<bool> shuffleEnabled;
    std::optional<QString> repeatMode;
    std::optional<bool> repeatEnabled;
    std::optional<bool> isFavorited;
    std::optional<QString> audioFormat;
    std::optional<QString> link;

    bool operator==(const MediaScriptTrack &) const = default;

    static std::optional<MediaScriptTrack> decode(const QByteArray &json);
};

// The texts the player scripts are made of, and what a player's answer offers.
namespace MediaPlayerScripts {

QString musicBundleID();
QString spotifyBundleID();
// Only these two players are ever read or commanded by script.
bool isScriptablePlayer(const std::optional<QString> &bundleID);

// The read script for a scriptable player; empty for any other identifier, so nothing but the
// two players' fixed identifiers ever reaches a script text.
QString readSource(const QString &bundleID, const MediaDefinition &definition);
// The command wrapper around `body`, guarded by the track identifier when given (as a JSON
// string literal). Empty for an identifier that is not a scriptable player.
QString commandSource(const QString &bundleID, const QString &body, const std::optional<QString> &trackID);
// The text as a double-quoted, escaped JavaScript literal ("null" when it cannot be encoded).
QString javaScriptLiteral(const QString &text);

// Sets the capability flags and extras of `state` from a player's answer and its definition.
void populateCapabilities(MediaState &state, const MediaScriptTrack &track, const MediaDefinition &definition,
                          const QString &bundleID, bool includeTransport);

} // namespace MediaPlayerScripts
