#pragma once

#include "Platform/NowPlayingRecord.h"

#include <QtCore/QString>

class NowPlayingSource;

// The checks a command to a host's now-playing source passes before it is sent: the source's
// current record must still come from the player the published record names, describe the same
// item where the command aims at one, and take the command. Each is false (and sends nothing)
// when a check fails.
namespace MediaSourceCommands {

// The player the source reads now is `player`.
bool isCurrent(const NowPlayingSource &source, const QString &player);
// The current record of `player` takes `kind`.
bool takes(const NowPlayingSource &source, NowPlayingCommand::Kind kind, const QString &player);
// A transport command (play, pause, toggle, next, previous) to `player`.
bool send(NowPlayingSource &source, NowPlayingCommand::Kind kind, const QString &player);
// A seek on item `itemID` of `player`, clamped to the item's known duration.
bool seek(NowPlayingSource &source, double position, const QString &player, const QString &itemID);
// A change to one of the rates the player offers for item `itemID`; `rate` matches an offered
// rate within MediaSnapshot::PlaybackSpeedMatch.
bool setRate(NowPlayingSource &source, double rate, const QString &player, const QString &itemID);

} // namespace MediaSourceCommands
