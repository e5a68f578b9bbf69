// Feeds arbitrary bytes to what the player scripts read: a player's scripting definition, then
// (after a NUL byte) a read script's JSON answer, and the capabilities made of both.

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Services/Media/MediaDefinition.h"
#include "Services/Media/MediaScriptTrack.h"

#include <cmath>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("player-scripts")
{
    const QList<QByteArray> parts = FuzzSupport::parts(FuzzSupport::bytesOf(data, size), 2);
    const MediaDefinition definition = MediaDefinition::parse(parts.at(0));
    for (const QString &player : {MediaPlayerScripts::musicBundleID(), MediaPlayerScripts::spotifyBundleID()})
        check(!MediaPlayerScripts::readSource(player, definition).isEmpty());

    const std::optional<MediaScriptTrack> track = MediaScriptTrack::decode(parts.at(1));
    if (!track)
        return 0;
    for (const QString &player : {MediaPlayerScripts::musicBundleID(), MediaPlayerScripts::spotifyBundleID()}) {
        for (const bool transport : {false, true}) {
            MediaState state;
            MediaPlayerScripts::populateCapabilities(state, *track, definition, player, transport);
            check(std::isfinite(state.duration) && std::isfinite(state.elapsed));
        }
    }
    return 0;
}
