/*
 * Builds the JavaScript that reads or commands Music and Spotify, and turns the JSON answer into a
 * MediaScriptTrack and then into capability flags. `readSource` writes an object whose keys are
 * the ones `decode` looks up, so a key has to change in both places. The player's definition is
 * consulted twice: first to leave unlisted properties out of the script, then in
 * `populateCapabilities` to decide what can be changed. There an optional's presence often means
 * "the player answered", which is separate from the value it gave.
 */
#include "Services/Media/MediaScriptTrack.h"

#include "Services/Media/MediaDefinition.h"
#include "Services/Media/MediaSnapshot.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>

namespace {

using Track = MediaScriptTrack;

// One member: absent or null leaves it none; another JSON type than `type` refuses the record.
template<class T, class Convert>
bool member(const QJsonObject &object, const char *key, QJsonValue::Type type, std::optional<T> *out, Convert convert)
{
    const QJsonValue value = object.value(QLatin1StringView(key));
    // Success with `out` untouched, so an optional property the player could not supply does not
    // spoil the rest of the record.
    if (value.isUndefined() || value.isNull())
        return true;
    // Checked before converting, because Qt's converters return a default such as an empty text or
    // false for a wrong type, which would pass for a real answer.
    if (value.type() != type)
        return false;
    *out = convert(value);
    return true;
}

bool text(const QJsonObject &o, const char *key, std::optional<QString> *out)
{
    return member(o, key, QJsonValue::String, out, [](const QJsonValue &v) { return v.toString(); });
}
bool boolean(const QJsonObject &o, const char *key, std::optional<bool> *out)
{
    return member(o, key, QJsonValue::Bool, out, [](const QJsonValue &v) { return v.toBool(); });
}
bool number(const QJsonObject &o, const char *key, std::optional<double> *out)
{
    // Qt reports whole and fractional JSON numbers alike as Double, so 215 and 215.4 both pass.
    return member(o, key, QJsonValue::Double, out, [](const QJsonValue &v) { return v.toDouble(); });
}

// The read source's guard: a property the definition does not list is not read at all.
QString get(const MediaDefinition &definition, const char *className, const char *property, const char *expression)
{
    // The text "null" becomes the property's value in the script, which `decode` then takes as
    // absent. The other result calls `read`, so it fits only after the script has defined that
    // helper.
    if (!definition.has(QLatin1StringView(className), QLatin1StringView(property)))
        return QStringLiteral("null");
    return QStringLiteral("read(() => ") + QLatin1StringView(expression) + u')';
}

} // namespace

std::optional<Track> Track::decode(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    const QJsonValue available = o.value(QLatin1StringView("available"));
    // The one mandatory key: without a real boolean here, even an otherwise complete object is
    // refused.
    if (!available.isBool())
        return std::nullopt;
    Track track;
    track.available = available.toBool();
    // The chain stops at the first member of a wrong type, and the partly filled track is then
    // discarded. Keys not named here are ignored.
    const bool ok = text(o, "title", &track.title) && text(o, "artist", &track.artist) && text(o, "album", &track.album)
        && boolean(o, "isPlaying", &track.isPlaying) && number(o, "duration", &track.duration)
        && number(o, "elapsed", &track.elapsed) && text(o, "artworkURL", &track.artworkURL)
        && text(o, "trackID", &track.trackID) && boolean(o, "isShuffling", &track.isShuffling)
        && boolean(o, "shuffleEnabled", &track.shuffleEnabled) && text(o, "repeatMode", &track.repeatMode)
        && boolean(o, "repeatEnabled", &track.repeatEnabled) && boolean(o, "isFavorited", &track.isFavorited)
        && text(o, "audioFormat", &track.audioFormat) && text(o, "link", &track.link);
    if (!ok)
        return std::nullopt;
    return track;
}

QString MediaPlayerScripts::musicBundleID() { return QStringLiteral("com.apple.Music"); }
QString MediaPlayerScripts::spotifyBundleID() { return QStringLiteral("com.spotify.client"); }

bool MediaPlayerScripts::isScriptablePlayer(const std::optional<QString> &bundleID)
{
    return bundleID == musicBundleID() || bundleID == spotifyBundleID();
}

QString MediaPlayerScripts::readSource(const QString &bundleID, const MediaDefinition &definition)
{
    Q_ASSERT(isScriptablePlayer(bundleID));
    if (!isScriptablePlayer(bundleID))
        return {};
    const bool spotify = bundleID == spotifyBundleID();
    // Both texts are built before one is chosen, so an argument must be valid to build for either
    // player.
    const auto pick = [spotify](const QString &music, const QString &spotifyText) {
        return spotify ? spotifyText : music;
    };
    QString s;
    s += QStringLiteral("(() => {\n    const app = Application('");
    s += bundleID;
    // The running test comes first because sending other events to a player that has quit would
    // launch it. `read` turns an exception or undefined into null, so one failing property costs
    // only itself; the state and current track are fetched outside it, and a failure there ends
    // the script.
    s += QStringLiteral(
        "');\n    if (!app.running()) return JSON.stringify({available: false});\n    const status = "
        "app.playerState();\n    if (status === 'stopped') return JSON.stringify({available: false});\n"
        "    const read = fn => { try { const x = fn(); return x === undefined ? null : x; } catch (_) { "
        "return null; } };\n    const track = app.currentTrack();\n    const itemID = read(() => ");
    s += pick(QStringLiteral("track.persistentID()"), QStringLiteral("track.id()"));
    s += QStringLiteral(");\n    const repeat = ");
    // Kept in a constant because Spotify's branch below uses the value twice, for its type and for
    // its setting.
    s += pick(get(definition, "application", "song repeat", "app.songRepeat()"),
              get(definition, "application", "repeating", "app.repeating()"));
    s += QStringLiteral(";\n    const result = {available: true, title: read(() => track.name()), artist: read(() => "
                        "track.artist()),\n        album: read(() => track.album()), isPlaying: status === 'playing',\n"
                        "        duration: read(() => Number(track.duration()) / ");
    // Brings both players to the same unit as the position: Spotify's 215000 becomes 215, while
    // Music's 215 stays. A result that is not a number is written as null by JSON.stringify.
    s += pick(QStringLiteral("1"), QStringLiteral("1000"));
    s += QStringLiteral("),\n        elapsed: ");
    s += get(definition, "application", "player position", "Number(app.playerPosition())");
    // A blank or non-text identifier is reported as null, which also turns off the comparison at
    // the end of the script.
    s += QStringLiteral(",\n        trackID: typeof itemID === 'string' && itemID.trim().length > 0 ? itemID : null,\n"
                        "        artworkURL: ");
    s += pick(QStringLiteral("null"), QStringLiteral("read(() => track.artworkUrl())"));
    s += QStringLiteral(",\n        isShuffling: ");
    s += pick(get(definition, "application", "shuffle enabled", "app.shuffleEnabled()"),
              get(definition, "application", "shuffling", "app.shuffling()"));
    s += QStringLiteral(",\n        shuffleEnabled: ");
    s += pick(QStringLiteral("null"), get(definition, "application", "shuffling enabled", "app.shufflingEnabled()"));
    s += QStringLiteral(",\n        repeatMode: ");
    // Music's own word passes through, while Spotify's boolean becomes 'all' or 'off', so it never
    // reports 'one'. A null stays null for both.
    s += pick(QStringLiteral("repeat"),
              QStringLiteral("typeof repeat === 'boolean' ? (repeat ? 'all' : 'off') : null"));
    s += QStringLiteral(",\n        repeatEnabled: ");
    s += pick(QStringLiteral("null"), get(definition, "application", "repeating enabled", "app.repeatingEnabled()"));
    s += QStringLiteral(",\n        isFavorited: ");
    s += pick(get(definition, "track", "favorited", "track.favorited()"),
              get(definition, "track", "starred", "track.starred()"));
    s += QStringLiteral(", audioFormat: ");
    s += get(definition, "track", "kind", "track.kind()");
    s += QStringLiteral(", link: ");
    // The address is looked up under a class of its own; for a track that has none, `read` gives
    // null and the link is absent.
    s += pick(get(definition, "URL track", "address", "track.address()"),
              get(definition, "track", "spotify url", "track.spotifyUrl()"));
    // Reads the identifier a second time after the other properties. If the player moved on in
    // between, the script throws instead of returning one track's title with another's duration; a
    // failed second read throws too.
    s += QStringLiteral("};\n    if (result.trackID !== null && read(() => ");
    s += pick(QStringLiteral("app.currentTrack().persistentID()"), QStringLiteral("app.currentTrack().id()"));
    s += QStringLiteral(") !== itemID)\n        throw Error('The current track changed during the metadata read.');\n"
                        "    return JSON.stringify(result);\n})()");
    return s;
}

QString MediaPlayerScripts::javaScriptLiteral(const QString &text)
{
    // Qt's encoder writes the array's one text as a JSON string; the platform's own also escapes
    // the forward slash, which the literal keeps.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // The shortest valid encoding is the four bytes of an array holding one empty text; anything
    // else falls back to null. In `commandSource` that null equals no text identifier, so the
    // guarded command throws.
    if (array.size() < 4 || !array.startsWith("[\"") || !array.endsWith("\"]"))
        return QStringLiteral("null");
    // Dropping the first and last byte removes the brackets and keeps the quotes: ["a/b"] becomes
    // "a/b" and then "a\/b", which JavaScript reads as a/b again.
    return QString::fromUtf8(array.mid(1, array.size() - 2)).replace(u'/', QLatin1StringView("\\/"));
}

QString MediaPlayerScripts::commandSource(const QString &bundleID, const QString &body,
                                          const std::optional<QString> &trackID)
{
    Q_ASSERT(isScriptablePlayer(bundleID));
    if (!isScriptablePlayer(bundleID))
        return {};
    QString guard;
    // An empty identifier still produces a guard, comparing against ""; passing none is what
    // leaves it out. The comparison sits in the same script, directly ahead of the command, so a
    // track change since the last read stops it.
    if (trackID) {
        guard = QStringLiteral("const currentID = ")
            + (bundleID == spotifyBundleID() ? QStringLiteral("app.currentTrack().id()")
                                             : QStringLiteral("app.currentTrack().persistentID()"))
            + QStringLiteral("; if (typeof currentID !== 'string' || currentID !== ") + javaScriptLiteral(*trackID)
            + QStringLiteral(") throw Error('The current track has changed or cannot be identified.');");
    }
    // `body` goes in verbatim, so it must already be valid JavaScript, with any outside text
    // passed through `javaScriptLiteral`. A player that has quit makes the script throw, so the
    // command does not look as if it succeeded.
    return QStringLiteral("const app = Application('") + bundleID + QStringLiteral("'); if (app.running()) { ") + guard
        + u' ' + body + QStringLiteral("; } else { throw Error('The player has quit.'); }");
}

void MediaPlayerScripts::populateCapabilities(MediaState &state, const MediaScriptTrack &track,
                                              const MediaDefinition &definition, const QString &bundleID,
                                              bool includeTransport)
{
    const bool spotify = bundleID == spotifyBundleID();
    if (includeTransport) {
        state.supportsPlayPause = definition.hasCommand(QStringLiteral("playpause"));
        state.supportsNext = definition.hasCommand(QStringLiteral("next track"));
        state.supportsPrevious = definition.hasCommand(QStringLiteral("previous track"));
    }
    // The two definitions list the identifier under different classes, hence the separate lookups.
    const bool itemKey = spotify ? definition.has(QStringLiteral("track"), QStringLiteral("id"))
                                 : definition.has(QStringLiteral("item"), QStringLiteral("persistent ID"));
    // Needs `state.duration` filled in beforehand; at 0 seeking is off. The track must also have a
    // finite position and an accepted identifier, and the definition must allow the position to be
    // written.
    state.supportsSeek = state.duration > 0 && track.elapsed && std::isfinite(*track.elapsed) && track.trackID
        && MediaSnapshot::mediaItemID(*track.trackID) && itemKey
        && definition.writable(QStringLiteral("application"), QStringLiteral("player position"));

    const QString shuffleKey = spotify ? QStringLiteral("shuffling") : QStringLiteral("shuffle enabled");
    state.isShuffling = track.isShuffling;
    // `track.isShuffling` tests presence here, not value: a player that answers false, shuffle
    // off, can still be switched on. Spotify must also report shuffling as enabled, and an absent
    // answer does not count as true.
    state.supportsShuffle = track.isShuffling && definition.has(QStringLiteral("application"), shuffleKey)
        && definition.writable(QStringLiteral("application"), shuffleKey) && (!spotify || track.shuffleEnabled == true);

    // An absent or unknown mode leaves the repeat fields as they were, so `enrich` keeps what the
    // other reader published. With "one", repeating is true just as with "all".
    if (track.repeatMode
        && (*track.repeatMode == QLatin1StringView("off") || *track.repeatMode == QLatin1StringView("all")
            || *track.repeatMode == QLatin1StringView("one"))) {
        const QString repeatKey = spotify ? QStringLiteral("repeating") : QStringLiteral("song repeat");
        state.repeatMode = *track.repeatMode;
        state.isRepeating = *track.repeatMode != QLatin1StringView("off");
        state.supportsRepeat = definition.writable(QStringLiteral("application"), repeatKey)
            && (!spotify || track.repeatEnabled == true);
    }

    state.isFavorited = track.isFavorited;
    // Again presence is what counts, so a track that is not a favorite can become one. Spotify's
    // starred state is passed on but cannot be changed.
    state.supportsFavorite = !spotify && track.isFavorited && track.trackID && !track.trackID->isEmpty()
        && definition.writable(QStringLiteral("track"), QStringLiteral("favorited"));

    if (track.audioFormat && !track.audioFormat->isEmpty())
        state.audioFormat = *track.audioFormat;
    if (track.link) {
        // A link that `mediaLink` refuses leaves both the link and its copy flag untouched.
        if (const std::optional<QUrl> url = MediaSnapshot::mediaLink(*track.link)) {
            state.link = url->toString(QUrl::FullyEncoded);
            state.supportsCopyLink = true;
        }
    }
}
