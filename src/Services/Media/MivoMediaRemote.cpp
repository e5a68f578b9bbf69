/*
 * Reads what is playing through the framework and sends seek, speed and other commands back. A
 * read begins with a synchronous local snapshot; if that has no info, it asks through the request
 * method, and failing that through the separate info, PID and playing calls, whose answers are
 * posted to the scheduler. The player can change between two calls, so code that pairs a player
 * with its data compares the bundle ID before and after fetching. The object must be owned by a
 * shared_ptr, because a read checks its source through weak_from_this().
 */
#include "Services/Media/MivoMediaRemote.h"

#include "Base/Scheduler.h"
#include "Platform/Applications.h"
#include "Services/Media/MediaRemoteKeys.h"
#include "Services/Media/MivoMediaSnapshot.h"
#include "Services/Media/MivoRemoteRead.h"

#include <cmath>

namespace {

constexpr qint32 ChangePlaybackRateCommand = 19;

} // namespace

MivoMediaRemote::MivoMediaRemote(NowPlayingFramework *framework, const Applications *applications, Scheduler &scheduler)
    : m_framework(framework),
      m_applications(applications),
      m_scheduler(scheduler)
{
    // A failed load is reported through m_loadError rather than thrown. The entries are then left
    // unfetched, so the methods below test the framework or an entry before calling into it.
    if (!m_framework || !m_framework->isLoaded()) {
        m_loadError = notAvailableText();
        return;
    }
    m_entries = m_framework->entries();
    // One way of reading is enough: the info call, the local item or the request method. The
    // message is set when all three are absent.
    if (!m_entries.getInfo && !m_framework->hasLocalItemMethod() && !m_framework->hasRequestMethod())
        m_loadError = noReaderText();
}

MivoMediaRemote::~MivoMediaRemote() = default;

QString MivoMediaRemote::key(const QString &name) const { return MediaRemoteKeys::resolve(m_framework, name); }

QStringList MivoMediaRemote::notificationNames() const
{
    QStringList names;
    for (const QString &name : MediaRemoteKeys::notifications())
        names.append(key(name));
    return names;
}

std::optional<QString> MivoMediaRemote::currentBundleID() const
{
    // None means that the player can't be named here, which validatesSource() treats differently
    // from a name that doesn't match.
    if (!m_framework || !m_framework->hasRequestClass())
        return std::nullopt;
    return m_framework->localPlayerBundleIdentifier();
}

std::optional<QString> MivoMediaRemote::itemIdentifier(const QVariantMap &info) const
{
    return MivoMediaSnapshot::mediaItemID(info.value(key(MediaRemoteKeys::itemIdentifier())));
}

std::optional<QVariantMap> MivoMediaRemote::currentItemInfo(const QString &bundleID) const
{
    // An empty ID is refused first, so it can't match a player that reports an empty identifier.
    if (bundleID.isEmpty() || currentBundleID() != bundleID)
        return std::nullopt;
    std::optional<QVariantMap> info = m_framework->localNowPlayingInfo();
    if (!info || !itemIdentifier(*info))
        return std::nullopt;
    // The info was fetched between two equal answers. Without this second look, a player that took
    // over after the first check could have its item returned under the old bundle ID.
    if (currentBundleID() != bundleID)
        return std::nullopt;
    return info;
}

// Dereferences the framework without a test, so callers must first have established that it
// exists, as a matching currentBundleID() does. Elements that aren't maps are dropped.
QVariantList MivoMediaRemote::supportedCommandDictionaries() const
{
    QVariantList dictionaries;
    for (const QVariant &element : m_framework->localSupportedCommands()) {
        if (element.typeId() == QMetaType::QVariantMap)
            dictionaries.append(element);
    }
    return dictionaries;
}

bool MivoMediaRemote::commandEnabled(const QString &command, const QString &bundleID) const
{
    if (bundleID.isEmpty() || currentBundleID() != bundleID)
        return false;
    const QVariantList commands = supportedCommandDictionaries();
    // The command list carries no player name of its own, so it counts for bundleID only if the
    // same player is still current after the fetch.
    if (currentBundleID() != bundleID)
        return false;
    return MivoRemoteResult::enabled(command, commands);
}

// False means that the request method can't be used and the caller should try another way, as
// read() does with the separate calls.
bool MivoMediaRemote::requestInfo(RequestCallback done)
{
    if (!m_framework || !m_framework->hasRequestMethod())
        return false;
    Scheduler *scheduler = &m_scheduler;
    return m_framework->requestNowPlayingInfo(
        [scheduler, done = std::move(done)](std::optional<QVariantMap> info,
                                            std::optional<NowPlayingFramework::RequestError> error) {
            // Answers may come from any queue the framework likes; state is touched on the main one.
            scheduler->post([done, info = std::move(info), error = std::move(error)] { done(info, error); });
        });
}

MivoMediaRemote::LocalSnapshot MivoMediaRemote::localSnapshot() const
{
    LocalSnapshot snapshot;
    if (!m_framework || !m_framework->hasRequestClass())
        return snapshot;
    const std::optional<QString> before = currentBundleID();
    const std::optional<QVariantMap> info = m_framework->localNowPlayingInfo();
    const QVariantList commands = supportedCommandDictionaries();
    const std::optional<QString> after = currentBundleID();
    // The player changed or went away while its data was being fetched. The info and commands may
    // belong to either side, so both are dropped and just the first bundle ID is kept, for the
    // read's source check to compare with the player current by then.
    if (before && after != before) {
        snapshot.bundleID = before;
        return snapshot;
    }
    // A player appeared midway, so the data can't be assigned to it or to the nameless state
    // before it; the snapshot stays empty.
    if (!before && after)
        return snapshot;

    snapshot.info = info;
    snapshot.bundleID = before;
    const std::optional<QString> localItem = info ? itemIdentifier(*info) : std::nullopt;
    if (before && localItem) {
        // The item is fetched a second time, and seeking by item counts as verifiable only if both
        // fetches give the same identifier. A track change in between, or an item without an
        // identifier, leaves the flag unset.
        const std::optional<QVariantMap> fresh = currentItemInfo(*before);
        snapshot.canValidateSeekItem = fresh && itemIdentifier(*fresh) == localItem;
    }
    snapshot.supportsSeek = MivoRemoteResult::enabled(QStringLiteral("SeekToPlaybackPosition"), commands);
    snapshot.enabledCommands = MivoRemoteResult::enabledNames(commands);
    snapshot.supportedPlaybackSpeeds = MivoRemoteResult::playbackRates(commands);
    return snapshot;
}

std::shared_ptr<MivoRemoteRead> MivoMediaRemote::read(std::function<void(const MivoRemoteResult &)> completion)
{
    const LocalSnapshot local = localSnapshot();
    // Held weakly so that an outstanding read doesn't keep this object alive. Once the object is
    // gone the check answers false, and so it does if no shared_ptr ever owned it.
    std::weak_ptr<const MivoMediaRemote> binding = weak_from_this();
    // The read checks its source against the binding only while the binding lives.
    auto read = std::make_shared<MivoRemoteRead>(
        [binding](const std::optional<QString> &bundleID, const std::optional<qint32> &pid) {
            const auto remote = binding.lock();
            return remote && remote->validatesSource(bundleID, pid);
        },
        m_scheduler, std::move(completion));
    read->supportsSeek = local.supportsSeek;
    read->canValidateSeekItem = local.canValidateSeekItem;
    read->enabledCommands = local.enabledCommands;
    read->supportedPlaybackSpeeds = local.supportedPlaybackSpeeds;
    // When the local info is not empty it is delivered by this route: no call is made and
    // read->info stays unset.
    read->fallback = local.info;
    read->bundleID = local.bundleID;

    std::weak_ptr<MivoRemoteRead> weak = read;
    // Posted instead of called directly, so that the caller already holds the returned read when
    // its completion runs. The caller must keep that read: the closures here hold it weakly and
    // skip it once it is gone.
    const auto finishLater = [this, weak] {
        m_scheduler.post([weak] {
            if (const auto read = weak.lock())
                read->finish(false);
        });
    };
    if (local.info && !local.info->isEmpty()) {
        finishLater();
        return read;
    }

    // One answer is expected from the request method. If that method can't be used, pending is
    // counted again below, while the timeout armed here goes on to cover the separate calls.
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

    // Must equal the number of calls made below, as each answer calls answered() once. With the
    // info and playing entries present and no PID entry it is 2. Set before the calls, so no
    // answer can be counted against the old value.
    read->pending = int(m_entries.getInfo) + int(m_entries.getPID) + int(m_entries.getPlaying);
    Scheduler *scheduler = &m_scheduler;
    // Each answer is handed to the main queue before it touches the read.
    const auto onMain = [scheduler, weak](std::function<void(MivoRemoteRead &)> apply) {
        scheduler->post([weak, apply = std::move(apply)] {
            if (const auto read = weak.lock()) {
                apply(*read);
                read->answered();
            }
        });
    };
    if (m_entries.getInfo) {
        m_framework->getNowPlayingInfo([onMain](std::optional<QVariantMap> info) {
            onMain([info = std::move(info)](MivoRemoteRead &read) { read.info = info; });
        });
    }
    if (m_entries.getPID) {
        m_framework->getNowPlayingApplicationPID([onMain](qint32 pid) {
            // A PID below 1 names no process and is stored as none, so validatesSource() then goes
            // by the bundle ID alone.
            onMain([pid](MivoRemoteRead &read) { read.pid = pid >= 1 ? std::optional(pid) : std::nullopt; });
        });
    }
    if (m_entries.getPlaying) {
        m_framework->getNowPlayingApplicationIsPlaying(
            [onMain](bool playing) { onMain([playing](MivoRemoteRead &read) { read.isPlaying = playing; }); });
    }
    // With no entry to call, no answer would come and the read would sit until its timeout.
    if (read->pending == 0)
        finishLater();
    return read;
}

bool MivoMediaRemote::validatesSource(const std::optional<QString> &bundleID, const std::optional<qint32> &pid) const
{
    const std::optional<QString> current = currentBundleID();
    // With no current player known, a read passes only if it named no source either; a bundle ID
    // or PID can't be confirmed.
    if (!current)
        return !bundleID && !pid;
    if (!bundleID || *bundleID != *current)
        return false;
    if (!pid)
        return true;
    // The PID came from a separate call and may belong to another player than the bundle ID, so
    // the process must be running under that same identifier. Without m_applications a read that
    // has a PID is refused.
    const std::optional<RunningApplication> application = m_applications ? m_applications->runningApplication(*pid)
                                                                         : std::nullopt;
    return application && application->bundleIdentifier == bundleID;
}

bool MivoMediaRemote::sendCommand(qint32 command, const QVariantMap &options)
{
    if (!m_framework || !m_entries.sendCommand)
        return false;
    return m_framework->sendCommand(command, options);
}

// Acts only if the named player is current, has seeking enabled and still holds the item itemID.
// False means that nothing was sent; true means that the call was made, not that the player moved.
bool MivoMediaRemote::seek(double position, const QString &bundleID, const QString &itemID)
{
    if (!std::isfinite(position) || !MivoMediaSnapshot::mediaItemID(itemID) || !m_entries.setElapsedTime)
        return false;
    if (!commandEnabled(QStringLiteral("SeekToPlaybackPosition"), bundleID))
        return false;
    const std::optional<QVariantMap> info = currentItemInfo(bundleID);
    if (!info || itemIdentifier(*info) != itemID)
        return false;
    const std::optional<double> duration = mivoNumber(info->value(key(MediaRemoteKeys::duration())));
    if (!duration || !std::isfinite(*duration) || *duration <= 0)
        return false;
    // The elapsed-time call takes no player or item, so the player is compared once more right
    // before it.
    if (currentBundleID() != bundleID)
        return false;
    // The duration is known to be positive here, which keeps the clamp's bounds in order. For a
    // 200 second track, 250 becomes 200 and -5 becomes 0.
    m_framework->setElapsedTime(std::clamp(position, 0.0, *duration));
    return true;
}

bool MivoMediaRemote::setPlaybackSpeed(double speed, const QString &bundleID, const QString &itemID)
{
    if (!std::isfinite(speed) || speed <= 0 || speed > MivoMediaSnapshot::MaximumPlaybackSpeed
        || !m_entries.sendCommand)
        return false;
    if (!MivoMediaSnapshot::mediaItemID(itemID) || currentBundleID() != bundleID)
        return false;
    const QList<double> rates = MivoRemoteResult::playbackRates(supportedCommandDictionaries());
    // The speed must lie within PlaybackSpeedMatch of a rate the player lists. The listed rate is
    // what gets sent, so a rounding difference in the caller's value doesn't reach the player.
    const auto matched = std::find_if(rates.begin(), rates.end(), [speed](double rate) {
        return std::abs(rate - speed) < MivoMediaSnapshot::PlaybackSpeedMatch;
    });
    if (matched == rates.end())
        return false;
    const std::optional<QVariantMap> info = currentItemInfo(bundleID);
    if (!info || itemIdentifier(*info) != itemID)
        return false;
    if (currentBundleID() != bundleID)
        return false;
    return m_framework->sendCommand(ChangePlaybackRateCommand,
                                    {{key(MediaRemoteKeys::playbackRateOption()), *matched}});
}

void MivoMediaRemote::registerForNotifications()
{
    // Registers only if it can also be undone, and at most once until unregisterForNotifications()
    // clears the flag, so the framework sees paired calls.
    if (m_registered || !m_framework || !m_entries.registerForNotifications || !m_entries.unregisterForNotifications)
        return;
    m_framework->registerForNotifications();
    m_registered = true;
}

void MivoMediaRemote::unregisterForNotifications()
{
    if (!m_registered)
        return;
    if (m_framework && m_entries.unregisterForNotifications)
        m_framework->unregisterForNotifications();
    m_registered = false;
}
