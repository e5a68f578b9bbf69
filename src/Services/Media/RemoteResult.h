#pragma once

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// One reading of the system's now-playing information: a private-framework read, or one frame of
// the packaged adapter. Supported-command lists are the framework's dictionaries ("command",
// "enabled", "options"), read entry by entry; malformed entries are skipped, never an error.
struct RemoteResult
{
    std::optional<QVariantMap> info;
    // Only values of 1 or more.
    std::optional<qint32> pid;
    std::optional<bool> isPlaying;
    std::optional<QString> bundleID;
    bool timedOut = false;
    bool supportsSeek = false;
    QSet<QString> enabledCommands;
    // Ascending.
    QList<double> supportedPlaybackSpeeds;
    bool adapter = false;
    // The source's current item could be identified twice with the same item identifier.
    bool canValidateSeekItem = false;
    std::optional<QString> error;
    bool denied = false;

    bool operator==(const RemoteResult &) const = default;

    // An adapter frame ("info", "bundleID", "commands", "canValidateSeekItem", "error").
    static RemoteResult fromPayload(const QVariantMap &payload);

    // Whether some dictionary names the command and is enabled (a true number or Boolean, or a
    // text whose upper-case form is "YES").
    static bool enabled(const QString &command, const QVariantList &commands);
    static QSet<QString> enabledNames(const QVariantList &commands);
    // The rates advertised by the first enabled "ChangePlaybackRateCommand": numbers (not
    // Booleans) above 0 and at most 16, without repeats, ascending; none from a list of more
    // than 32 entries.
    static QList<double> playbackRates(const QVariantList &commands);
};

// The value of a number entry (Booleans included, as the framework's numbers include them).
std::optional<double> remoteNumber(const QVariant &value);
bool isRemoteBoolean(const QVariant &value);
