/*
 * Reads the current player through whichever path can answer, and sends it commands. A read starts
 * from the synchronous local snapshot, goes on to the asynchronous request when the snapshot has
 * no info, and turns to the separate getters when that request cannot be started. Asynchronous
 * answers are posted to the scheduler before they touch the RemoteRead, which the callbacks hold
 * weakly, so an answer that comes after the read is gone does nothing. Seeking and speed changes
 * compare the bundle identifier again just before they send.
 */
#include "Services/Media/MediaRemote.h"

#include "Base/Scheduler.h"
#include "Platform/Applications.h"
#include "Services/Media/MediaRemoteKeys.h"
#include "Services/Media/MediaSnapshot.h"
#include "Services/Media/RemoteRead.h"

#include <cmath>

namespace {

constexpr qint32 ChangePlaybackRateCommand = 19;

} // namespace

MediaRemote::MediaRemote(NowPlayingFramework *framework, const Applications *applications, Scheduler &scheduler)
    : m_framework(framework),
      m_applications(applications),
      m_scheduler(scheduler)
{
    if (!m_framework || !m_framework->isLoaded()) {
        m_loadError = notAvailableText();
        return;
    }
    m_entries = m_framework->entries();
    // The PID and playing getters do not count as readers, since neither can deliver an item's
    // info.
    if (!m_entries.getInfo && !m_framework->hasLocalItemMethod() && !m_framework->hasRequestMethod())
        m_loadError = noReaderText();
}

MediaRemote::~MediaRemote() = default;

QString MediaRemote::key(const QString &name) const { return MediaRemoteKeys::resolve(m_framework, name); }

QStringList MediaRemote::notificationNames() const
{
    QStringList names;
    for (const QString &name : MediaRemoteKeys::notifications())
        names.append(key(name));
    return names;
}

// None without a framework or its request class. An empty optional differs from every string, so
// the comparisons with a bundle identifier below then fail.
std::optional<QString> MediaRemote::currentBundleID() const
{
    if (!m_framework || !m_framework->hasRequestClass())
        return std::nullopt;
    return m_framework->localPlayerBundleIdentifier();
}

std::optional<QString> MediaRemote::itemIdentifier(const QVariantMap &info) const
{
    return MediaSnapshot::mediaItemID(info.value(key(MediaRemoteKeys::itemIdentifier())));
}

std::optional<QVariantMap> MediaRemote::currentItemInfo(const QString &bundleID) const
{
    // An empty identifier is refused first, so it cannot match a player that reports an empty one.
    // Passing this check also proves m_framework is set, which the next call relies on.
    if (bundleID.isEmpty() || currentBundleID() != bundleID)
        return std::nullopt;
    std::optional<QVariantMap> info = m_framework->localNowPlayingInfo();
    if (!info || !itemIdentifier(*info))
        return std::nullopt;
    if (currentBundleID() != bundleID)
        return std::nullopt;
    return info;
}

// Uses m_framework unchecked: call it only after a check that the framework exists, or after
// currentBundleID() has matched a bundle.
QVariantList MediaRemote::supportedCommandDictionaries() const
{
    QVariantList dictionaries;
    for (const QVariant &element : m_framework->localSupportedCommands()) {
        if (element.typeId() == QMetaType::QVariantMap)
            dictionaries.append(element);
    }
    return dictionaries;
}

bool MediaRemote::commandEnabled(const QString &command, const QString &bundleID) const
{
    if (bundleID.isEmpty() || currentBundleID() != bundleID)
        return false;
    const QVariantList commands = supportedCommandDictionaries();
    // The list does not say whose commands it holds, so it counts only if the player is still the
    // same after reading it.
    if (currentBundleID() != bundleID)
        return false;
    return RemoteResult::enabled(command, commands);
}

bool MediaRemote::requestInfo(RequestCallback done)
{
    if (!m_framework || !m_framework->hasRequestMethod())
        return false;
    // The callback captures the scheduler rather than this, so an answer can still be posted after
    // the binding is gone.
    Scheduler *scheduler = &m_scheduler;
    return m_framework->requestNowPlayingInfo(
        [scheduler, done = std::move(done)](std::optional<QVariantMap> info,
                                            std::optional<NowPlayingFramework::RequestError> error) {
            // Answers may come from any queue the framework likes; state is touched on the main one.
            scheduler->post([done, info = std::move(info), error = std::move(error)] { done(info, error); });
        });
}

MediaRemote::LocalSnapshot MediaRemote::localSnapshot() const
{
    LocalSnapshot snapshot;
    if (!m_framework || !m_framework->hasRequestClass())
        return snapshot;
    const std::optional<QString> before = currentBundleID();
    const std::optional<QVariantMap> info = m_framework->localNowPlayingInfo();
    const QVariantList commands = supportedCommandDictionaries();
    const std::optional<QString> after = currentBundleID();
    // The player changed from the first one while its data was read: the identifier seen first is
    // kept, but the info and commands may be another player's and are dropped.
    if (before && after != before) {
        snapshot.bundleID = before;
        return snapshot;
    }
    // A player appeared during the reads, so nothing can be attributed to it. With no player
    // before or after, the info is still kept, without an identifier.
    if (!before && after)
        return snapshot;

    snapshot.info = info;
    snapshot.bundleID = before;
    const std::optional<QString> localItem = info ? itemIdentifier(*info) : std::nullopt;
    // The item is read a second time and must carry the same identifier; an item that changes
    // between the two reads cannot be validated for seeking.
    if (before && localItem) {
        const std::optional<QVariantMap> fresh = currentItemInfo(*before);
        snapshot.canValidateSeekItem = fresh && itemIdentifier(*fresh) == localItem;
    }
    snapshot.supportsSeek = RemoteResult::enabled(QStringLiteral("SeekToPlaybackPosition"), commands);
    snapshot.enabledCommands = RemoteResult::enabledNames(commands);
    snapshot.supportedPlaybackSpeeds = RemoteResult::playbackRates(commands);
    return snapshot;
}

std::shared_ptr<RemoteRead> MediaRemote::read(std::function<void(const RemoteResult &)> completion)
{
    const LocalSnapshot local = localSnapshot();
    std::weak_ptr<const MediaRemote> binding = weak_from_this();
    // The read checks its source against the binding only while the binding lives.
    auto read = std::make_shared<RemoteRead>(
        [binding](const std::optional<QString> &bundleID, const std::optional<qint32> &pid) {
            const auto remote = binding.lock();
            return remote && remote->validatesSource(bundleID, pid);
        },
        m_scheduler, std::move(completion));
    read->supportsSeek = local.supportsSeek;
    read->canValidateSeekItem = local.canValidateSeekItem;
    read->enabledCommands = local.enabledCommands;
    read->supportedPlaybackSpeeds = local.supportedPlaybackSpeeds;
    read->fallback = local.info;
    read->bundleID = local.bundleID;

    std::weak_ptr<RemoteRead> weak = read;
    // Finishing is posted rather than done here, so that the caller holds the returned read before
    // it finishes.
    const auto finishLater = [this, weak] {
        m_scheduler.post([weak] {
            if (const auto read = weak.lock())
                read->finish(false);
        });
    };
    // A snapshot with info is enough: it is already stored as the fallback, so no request is made
    // and no timeout armed.
    if (local.info && !local.info->isEmpty()) {
        finishLater();
        return read;
    }

    // One answer is expected from the request. The timeout armed here also covers the getters
    // below if the request does not start.
    read->pending = 1;
    read->armTimeout();
    const bool requested = requestInfo(
        [weak](std::optional<QVariantMap> info, std::optional<NowPlayingFramework::RequestError> error) {
            const auto read = weak.lock();
            if (!read)
                return;
            read->info = std::move(info);
            read->readError = error ? std::optional(error->description) : std::nullopt;
            read->denied = error && error->domain == MediaRemoteKeys::errorDomain() && error->code == 3;
            read->answered();
        });
    if (requested)
        return read;

    // Counts one answer per getter that exists, before any is called: info and PID without the
    // playing state give 2.
    read->pending = int(m_entries.getInfo) + int(m_entries.getPID) + int(m_entries.getPlaying);
    Scheduler *scheduler = &m_scheduler;
    // Each answer is handed to the main queue before it touches the read.
    const auto onMain = [scheduler, weak](std::function<void(RemoteRead &)> apply) {
        scheduler->post([weak, apply = std::move(apply)] {
            if (const auto read = weak.lock()) {
                // The value is stored before the answer is counted, so the last answer's value is
                // in place when answered() runs.
                apply(*read);
                read->answered();
            }
        });
    };
    if (m_entries.getInfo) {
        m_framework->getNowPlayingInfo([onMain](std::optional<QVariantMap> info) {
            onMain([info = std::move(info)](RemoteRead &read) { read.info = info; });
        });
    }
    if (m_entries.getPID) {
        m_framework->getNowPlayingApplicationPID([onMain](qint32 pid) {
            onMain([pid](RemoteRead &read) { read.pid = pid >= 1 ? std::optional(pid) : std::nullopt; });
        });
    }
    if (m_entries.getPlaying) {
        m_framework->getNowPlayingApplicationIsPlaying(
            [onMain](bool playing) { onMain([playing](RemoteRead &read) { read.isPlaying = playing; }); });
    }
    // Without any getter no answer would ever arrive, so the read is finished directly.
    if (read->pending == 0)
        finishLater();
    return read;
}

// With no current player, only a source with neither identifier nor PID is valid. Otherwise the
// identifier must match, and a PID, when given, must belong to a running application with that
// identifier; without m_applications a PID cannot be confirmed and the check fails.
bool MediaRemote::validatesSource(const std::optional<QString> &bundleID, const std::optional<qint32> &pid) const
{
    const std::optional<QString> current = currentBundleID();
    if (!current)
        return !bundleID && !pid;
    if (!bundleID || *bundleID != *current)
        return false;
    if (!pid)
        return true;
    const std::optional<RunningApplication> application = m_applications ? m_applications->runningApplication(*pid)
                                                                         : std::nullopt;
    return application && application->bundleIdentifier == bundleID;
}

// Unlike seek() and setPlaybackSpeed(), this does not check which player is current.
bool MediaRemote::sendCommand(qint32 command, const QVariantMap &options)
{
    if (!m_framework || !m_entries.sendCommand)
        return false;
    return m_framework->sendCommand(command, options);
}

// Each check must pass in turn: usable arguments, the command enabled for this player, the same
// item still current, and a known length. True means the position was handed to the framework, not
// that the player moved.
bool MediaRemote::seek(double position, const QString &bundleID, const QString &itemID)
{
    if (!std::isfinite(position) || !MediaSnapshot::mediaItemID(itemID) || !m_entries.setElapsedTime)
        return false;
    if (!commandEnabled(QStringLiteral("SeekToPlaybackPosition"), bundleID))
        return false;
    const std::optional<QVariantMap> info = currentItemInfo(bundleID);
    if (!info || itemIdentifier(*info) != itemID)
        return false;
    // A finite positive length is required because it is the upper bound of the clamp: with 180 s,
    // a position of 200 becomes 180 and -5 becomes 0.
    const std::optional<double> duration = remoteNumber(info->value(key(MediaRemoteKeys::duration())));
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return false;
    if (currentBundleID() != bundleID)
        return false;
    m_framework->setElapsedTime(std::clamp(position, 0.0, *duration));
    return true;
}

bool MediaRemote::setPlaybackSpeed(double speed, const QString &bundleID, const QString &itemID)
{
    if (!std::isfinite(speed) || speed <= 0 || speed > MediaSnapshot::MaximumPlaybackSpeed || !m_entries.sendCommand)
        return false;
    if (!MediaSnapshot::mediaItemID(itemID) || currentBundleID() != bundleID)
        return false;
    // This list is read between two comparisons of the current player, here and just before
    // sending, so the rates belong to the player addressed.
    const QList<double> rates = RemoteResult::playbackRates(supportedCommandDictionaries());
    const auto matched = std::find_if(rates.begin(), rates.end(), [speed](double rate) {
        return std::abs(rate - speed) < MediaSnapshot::PlaybackSpeedMatch;
    });
    if (matched == rates.end())
        return false;
    const std::optional<QVariantMap> info = currentItemInfo(bundleID);
    if (!info || itemIdentifier(*info) != itemID)
        return false;
    if (currentBundleID() != bundleID)
        return false;
    // Sends the listed rate that matched, not the caller's number, so the player gets exactly a
    // value it offers.
    return m_framework->sendCommand(ChangePlaybackRateCommand,
                                    {{key(MediaRemoteKeys::playbackRateOption()), *matched}});
}

void MediaRemote::registerForNotifications()
{
    // Both entries are required, so a registration is not made when it could not be undone. A
    // repeated call does nothing.
    if (m_registered || !m_framework || !m_entries.registerForNotifications || !m_entries.unregisterForNotifications)
        return;
    m_framework->registerForNotifications();
    m_registered = true;
}

void MediaRemote::unregisterForNotifications()
{
    if (!m_registered)
        return;
    // The framework is held by a QPointer and may be gone by now; the flag is cleared either way.
    if (m_framework && m_entries.unregisterForNotifications)
        m_framework->unregisterForNotifications();
    m_registered = false;
}
