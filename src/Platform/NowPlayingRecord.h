#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QFlags>
#include <QtCore/QList>
#include <QtCore/QString>

#include <chrono>
#include <optional>

// A command a now-playing source carries out on its player. `value` is the position in seconds
// for a seek and the rate for a change of rate; `on` turns shuffle on or off; `repeat` is the
// repeat mode asked for. `raise` brings the player's own window forward.
struct NowPlayingCommand
{
    enum class Kind : unsigned {
        play = 1u << 0,
        pause = 1u << 1,
        togglePlayPause = 1u << 2,
        next = 1u << 3,
        previous = 1u << 4,
        seek = 1u << 5,
        shuffle = 1u << 6,
        repeat = 1u << 7,
        rate = 1u << 8,
        raise = 1u << 9,
    };
    enum class Repeat { none, one, all };

    Kind kind = Kind::togglePlayPause;
    double value = 0;
    bool on = false;
    Repeat repeat = Repeat::none;

    static NowPlayingCommand of(Kind kind) { return {kind, 0, false, Repeat::none}; }
    static NowPlayingCommand seek(double seconds) { return {Kind::seek, seconds, false, Repeat::none}; }
    static NowPlayingCommand rate(double rate) { return {Kind::rate, rate, false, Repeat::none}; }
    static NowPlayingCommand shuffle(bool on) { return {Kind::shuffle, 0, on, Repeat::none}; }
    static NowPlayingCommand repeatMode(Repeat mode) { return {Kind::repeat, 0, false, mode}; }
    bool operator==(const NowPlayingCommand &) const = default;
};
Q_DECLARE_FLAGS(NowPlayingCommands, NowPlayingCommand::Kind)
Q_DECLARE_OPERATORS_FOR_FLAGS(NowPlayingCommands)

// Where the player was in the item when it was last sampled; between samples the position runs
// on at the rate, so a player that announces no position still moves.
struct NowPlayingPosition
{
    // Seconds into the item.
    double elapsed = 0;
    // When the sample was taken, on the uptime clock.
    std::chrono::nanoseconds sampledAt{0};
    // Seconds of the item per second; 0 while the player does not play.
    double rate = 0;

    // The position at `uptime`, never before the sample and never past `duration` when it is known.
    double at(std::chrono::nanoseconds uptime, double duration) const;
    bool operator==(const NowPlayingPosition &) const = default;
};

// The player a now-playing record comes from.
struct NowPlayingPlayer
{
    // What the preferred player is matched against and the running applications are asked by.
    QString identifier;
    // Its process, when the source knows it; 0 otherwise.
    qint32 pid = 0;
    // The name the player gives itself for users ("Spotify"), one line; empty when it gives none.
    QString name;
    bool operator==(const NowPlayingPlayer &) const = default;
};

// What a now-playing source says about the item its player plays now, checked and bounded by
// the source: texts are shown as they are, numbers are finite.
struct NowPlayingRecord
{
    QString title;
    QString artist;
    QString album;
    // Seconds; 0 when unknown.
    double duration = 0;
    // The player's own identifier of the item; empty when it gives none, and then the item
    // cannot be told apart for a seek or a change of rate.
    QString itemID;
    bool playing = false;
    NowPlayingPosition position;
    // The rate the player plays at when it plays, also while it is paused.
    double defaultRate = 1;
    // The commands the player takes now, and the rates it offers to choose from (ascending).
    NowPlayingCommands commands;
    QList<double> rates;
    std::optional<bool> shuffle;
    std::optional<NowPlayingCommand::Repeat> repeat;
    // The cover's undecoded bytes, or else a link the readers download it from.
    std::optional<QByteArray> artwork;
    QString artworkURL;
    // What the player says of the item beyond its names, where it says it: explicit content, a
    // live stream, the audio format's name, and a link to the item (shown only when it is safe).
    std::optional<bool> explicitItem;
    std::optional<bool> live;
    std::optional<QString> audioFormat;
    QString link;
    NowPlayingPlayer player;

    bool takes(NowPlayingCommand::Kind kind) const { return commands.testFlag(kind); }
    bool operator==(const NowPlayingRecord &) const = default;
};
