#pragma once

#include "Base/Json.h"
#include "Base/ValueList.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// What the system is playing: texts, timing, artwork, the commands the player offers and the
// reader the information came from. A default-made snapshot is the empty one.
struct MediaState
{
    QString title;
    QString artist;
    QString album;
    bool isPlaying = false;
    double duration = 0; // seconds; 0 when unknown
    double elapsed = 0;  // seconds, at the moment of the reading
    std::optional<QByteArray> artworkData;
    QString source;
    bool available = false;
    bool supportsPlayPause = false;
    bool supportsNext = false;
    bool supportsPrevious = false;
    bool supportsSeek = false;
    bool supportsShuffle = false;
    bool supportsRepeat = false;
    bool supportsFavorite = false;
    bool supportsCopyLink = false;
    std::optional<bool> isShuffling;
    std::optional<bool> isRepeating;
    std::optional<bool> isFavorited;
    std::optional<QString> repeatMode;
    QString sourceBundleIdentifier;
    std::optional<QString> contentItemIdentifier;
    std::optional<QString> seekTarget;
    std::optional<QString> audioFormat;
    std::optional<bool> isExplicit;
    std::optional<bool> isLive;
    std::optional<double> playbackSpeed;
    bool supportsPlaybackSpeed = false;
    ValueList<double> supportedPlaybackSpeeds;
    std::optional<QString> link;
    QString metadataBackend; // "mediaremote", "system-adapter" or "applescript"
    std::optional<QString> sourceDiagnostic;

    bool operator==(const MediaState &) const = default;
};

// Every key may be missing; each takes the empty snapshot's value then.
template<class V> void visitFields(MediaState &r, V &v)
{
    using Json::Missing;
    v.field(QLatin1StringView("title"), r.title, Missing::KeepValue);
    v.field(QLatin1StringView("artist"), r.artist, Missing::KeepValue);
    v.field(QLatin1StringView("album"), r.album, Missing::KeepValue);
    v.field(QLatin1StringView("isPlaying"), r.isPlaying, Missing::KeepValue);
    v.field(QLatin1StringView("duration"), r.duration, Missing::KeepValue);
    v.field(QLatin1StringView("elapsed"), r.elapsed, Missing::KeepValue);
    v.field(QLatin1StringView("artworkData"), r.artworkData);
    v.field(QLatin1StringView("source"), r.source, Missing::KeepValue);
    v.field(QLatin1StringView("available"), r.available, Missing::KeepValue);
    v.field(QLatin1StringView("supportsPlayPause"), r.supportsPlayPause, Missing::KeepValue);
    v.field(QLatin1StringView("supportsNext"), r.supportsNext, Missing::KeepValue);
    v.field(QLatin1StringView("supportsPrevious"), r.supportsPrevious, Missing::KeepValue);
    v.field(QLatin1StringView("supportsSeek"), r.supportsSeek, Missing::KeepValue);
    v.field(QLatin1StringView("supportsShuffle"), r.supportsShuffle, Missing::KeepValue);
    v.field(QLatin1StringView("supportsRepeat"), r.supportsRepeat, Missing::KeepValue);
    v.field(QLatin1StringView("supportsFavorite"), r.supportsFavorite, Missing::KeepValue);
    v.field(QLatin1StringView("supportsCopyLink"), r.supportsCopyLink, Missing::KeepValue);
    v.field(QLatin1StringView("isShuffling"), r.isShuffling);
    v.field(QLatin1StringView("isRepeating"), r.isRepeating);
    v.field(QLatin1StringView("isFavorited"), r.isFavorited);
    v.field(QLatin1StringView("repeatMode"), r.repeatMode);
    v.field(QLatin1StringView("sourceBundleIdentifier"), r.sourceBundleIdentifier, Missing::KeepValue);
    v.field(QLatin1StringView("contentItemIdentifier"), r.contentItemIdentifier);
    v.field(QLatin1StringView("seekTarget"), r.seekTarget);
    v.field(QLatin1StringView("audioFormat"), r.audioFormat);
    v.field(QLatin1StringView("isExplicit"), r.isExplicit);
    v.field(QLatin1StringView("isLive"), r.isLive);
    v.field(QLatin1StringView("playbackSpeed"), r.playbackSpeed);
    v.field(QLatin1StringView("supportsPlaybackSpeed"), r.supportsPlaybackSpeed, Missing::KeepValue);
    v.field(QLatin1StringView("supportedPlaybackSpeeds"), r.supportedPlaybackSpeeds, Missing::KeepValue);
    v.field(QLatin1StringView("link"), r.link);
    v.field(QLatin1StringView("metadataBackend"), r.metadataBackend, Missing::KeepValue);
    v.field(QLatin1StringView("sourceDiagnostic"), r.sourceDiagnostic);
}

// Non-finite numbers are left out; use Json::encodeChecked where that must fail instead.
std::optional<QJsonObject> toJson(const MediaState &state, Json::EncodeError *error = nullptr);
// Tolerant: a missing or null key takes the empty snapshot's value; a key of the wrong JSON
// type fails the whole record.
bool fromJson(const QJsonObject &object, MediaState *out, Json::DecodeError *error = nullptr);
