#pragma once

#include "Platform/NowPlayingFramework.h"

#include <QtCore/QLatin1StringView>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The names the private now-playing framework files its values under, in one place: its info
// dictionaries, its command options and lists, its notifications and its errors. Only the
// framework's own readers (its binding, the record translation and the adapter's frames, which
// carry the framework's dictionaries) use them; everything past them reads NowPlayingRecord.
namespace MediaRemoteKeys {

// An info dictionary's key by its suffix ("Title" gives the title's key).
inline QString info(QLatin1StringView suffix) { return QLatin1StringView("kMRMediaRemoteNowPlayingInfo") + suffix; }
inline QString itemIdentifier() { return info(QLatin1StringView("ContentItemIdentifier")); }
inline QString duration() { return info(QLatin1StringView("Duration")); }
inline QString artworkIdentifier() { return info(QLatin1StringView("ArtworkIdentifier")); }
inline QString artworkData() { return info(QLatin1StringView("ArtworkData")); }

// The rates a rate command's options offer, and the option naming the rate asked for.
inline QString supportedPlaybackRates() { return QStringLiteral("kMRMediaRemoteCommandInfoSupportedPlaybackRates"); }
inline QString playbackRateOption() { return QStringLiteral("kMRMediaRemoteOptionPlaybackRate"); }
// The domain of the framework's own errors (code 3: the caller may not read).
inline QString errorDomain() { return QStringLiteral("kMRMediaRemoteFrameworkErrorDomain"); }

// The four change notifications: the item, the application, its playing state, its queue.
inline QStringList notifications()
{
    return {QStringLiteral("kMRMediaRemoteNowPlayingInfoDidChangeNotification"),
            QStringLiteral("kMRMediaRemoteNowPlayingApplicationDidChangeNotification"),
            QStringLiteral("kMRMediaRemoteNowPlayingApplicationIsPlayingDidChangeNotification"),
            QStringLiteral("kMRMediaRemoteNowPlayingPlaybackQueueDidChangeNotification")};
}

// The key the framework really uses for `name`: its exported constant's text when it has one,
// else the name itself (also without a framework).
inline QString resolve(const NowPlayingFramework *framework, const QString &name)
{
    if (framework && framework->isLoaded()) {
        if (const std::optional<QString> constant = framework->constant(name))
            return *constant;
    }
    return name;
}

} // namespace MediaRemoteKeys
