#pragma once

#include "Platform/Simulated/SimulatedNowPlaying.h"

#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QVariant>

// Records as the now-playing reader receives them, shared by the media tests. Header-only: only
// tests that link the simulated host include it.

// A now-playing information key by its suffix ("Title" gives the full key).
inline QString nowPlayingKey(const char *suffix)
{
    return SimulatedNowPlaying::infoPrefix() + QLatin1StringView(suffix);
}

// A supported-command record; name and enabled stay variants so tests can send wrong types.
inline QVariantMap remoteCommand(const QVariant &name, const QVariant &enabled = true)
{
    return {{QStringLiteral("command"), name}, {QStringLiteral("enabled"), enabled}};
}

inline QVariantMap remoteCommand(const char *name, const QVariant &enabled = true)
{
    return remoteCommand(QVariant(QString::fromLatin1(name)), enabled);
}

// The playback-rate command offering the given rates.
inline QVariantMap rateCommand(const QVariantList &rates, const QVariant &enabled = true)
{
    QVariantMap dictionary = remoteCommand("ChangePlaybackRateCommand", enabled);
    dictionary.insert(QStringLiteral("options"),
                      QVariantMap{{QStringLiteral("kMRMediaRemoteCommandInfoSupportedPlaybackRates"), rates}});
    return dictionary;
}
