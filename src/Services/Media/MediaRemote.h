#pragma once

#include "Platform/NowPlayingFramework.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class Applications;
class RemoteRead;
class Scheduler;
struct RemoteResult;

// The binding to the system's private now-playing framework: resolves its key names, checks
// which ways of reading exist, identifies the current source, reads and sends commands. Every
// source check reads the current player before and after the reads it guards, so a player
// change in between fails the check instead of returning another player's data.
// Lives on the main thread; shared so a read in flight can hold it weakly.
class MediaRemote final : public std::enable_shared_from_this<MediaRemote>
{
public:
    // The framework's local snapshot of the current player.
    struct LocalSnapshot
    {
        std::optional<QVariantMap> info;
        std::optional<QString> bundleID;
        bool supportsSeek = false;
        QSet<QString> enabledCommands;
        bool canValidateSeekItem = false;
        QList<double> supportedPlaybackSpeeds;
    };

    using RequestCallback =
        std::function<void(std::optional<QVariantMap> info, std::optional<NowPlayingFramework::RequestError> error)>;

    static QString notAvailableText() { return QStringLiteral("The system's Now Playing reader is not available."); }
    static QString noReaderText()
    {
        return QStringLiteral("This system does not expose a supported Now Playing reader.");
    }

    // A null framework is a system without it. `applications` may be null; `scheduler` must
    // outlive the binding.
    MediaRemote(NowPlayingFramework *framework, const Applications *applications, Scheduler &scheduler);
    ~MediaRemote();
    MediaRemote(const MediaRemote &) = delete;
    MediaRemote &operator=(const MediaRemote &) = delete;

    // None when at least one way of reading exists.
    const std::optional<QString> &loadError() const { return m_loadError; }
    // The entry points found when the binding was made.
    const NowPlayingFramework::Entries &entries() const { return m_entries; }
    NowPlayingFramework *framework() const { return m_framework; }
    const Applications *applications() const { return m_applications; }
    Scheduler &scheduler() const { return m_scheduler; }

    // The real key of a framework name: its exported constant's text when the framework has one,
    // else the name. Resolved at every use.
    QString key(const QString &name) const;
    // The four now-playing notifications, resolved.
    QStringList notificationNames() const;

    std::optional<QString> currentBundleID() const;
    // The current item's info when `bundleID` is still the current source and the item has an
    // identifier.
    std::optional<QVariantMap> currentItemInfo(const QString &bundleID) const;
    bool commandEnabled(const QString &command, const QString &bundleID) const;
    // Starts the asynchronous request; false (and no answer) without the request path. The
    // answer arrives once, on the main thread.
    bool requestInfo(RequestCallback done);
    LocalSnapshot localSnapshot() const;

    // One bounded read. The completion runs once on the main thread unless the read is
    // cancelled first.
    std::shared_ptr<RemoteRead> read(std::function<void(const RemoteResult &)> completion);

    // Commands; each is false (and sends nothing) when a check fails.
    bool sendCommand(qint32 command, const QVariantMap &options = {});
    bool seek(double position, const QString &bundleID, const QString &itemID);
    bool setPlaybackSpeed(double speed, const QString &bundleID, const QString &itemID);

    bool isRegistered() const { return m_registered; }
    // Registers when both registration entries exist; unregisters when registered.
    void registerForNotifications();
    void unregisterForNotifications();

    // Whether an optional source identifier still names the read's source.
    bool validatesSource(const std::optional<QString> &bundleID, const std::optional<qint32> &pid) const;

private:
    // The commands the framework lists for the current player, as dictionaries.
    QVariantList supportedCommandDictionaries() const;
    std::optional<QString> itemIdentifier(const QVariantMap &info) const;

    QPointer<NowPlayingFramework> m_framework;
    const Applications *m_applications;
    Scheduler &m_scheduler;
    NowPlayingFramework::Entries m_entries;
    std::optional<QString> m_loadError;
    bool m_registered = false;
};
