/*
 * Adds the media commands to the control table. Simple transport commands come from a table that
 * pairs each action with the capability it needs and the controller method it runs. Speed and seek
 * have their own checkers, which compare the request with the current media state and return
 * either a typed request or a refusal. Their operations then submit that request to the
 * controller, which can still turn it down, and its reason becomes the answer.
 */
#include "Control/Commands/CommandRows.h"
#include "Services/Media/MediaController.h"
#include "Store/Store.h"

#include <QtCore/QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

using CommandRows::ControlError;
using CommandRows::Refusal;
template<class T> using Checked = DevelopmentCommands::Checked<T>;

constexpr qsizetype MaximumSourceBytes = 1024;
constexpr qsizetype MaximumItemBytes = 8192;
constexpr qsizetype MaximumSeekTargetBytes = 128;
constexpr double MaximumSpeed = 16;
constexpr double SpeedMatch = 1e-6;

// A non-empty text of at most `limit` UTF-8 bytes.
std::optional<QString> boundedText(const QJsonValue &value, qsizetype limit)
{
    // An absent key yields an undefined value, which is not a string, so it fails here as well.
    // Size is measured after encoding: 50 three-byte characters take 150 bytes and exceed the seek
    // target's limit of 128.
    if (!value.isString() || value.toString().isEmpty() || value.toString().toUtf8().size() > limit)
        return std::nullopt;
    return value.toString();
}

// What a refused submission says: the controller's reason, else the row's own.
ControlError refusedSubmission(const MediaController &media, const QString &fallback)
{
    const std::optional<QString> reason = media.lastError();
    return ControlError::rejected(reason && !reason->isEmpty() ? *reason : fallback);
}

struct SpeedRequest
{
    double speed = 0;
    QString source;
    QString item;
};

// The checks run from the request's number, through what the source supports and which item is
// meant, to the speed itself. The first one that fails decides the answer, so a stale item is
// reported before an unadvertised speed.
Checked<SpeedRequest> speedRequest(const MediaState &state, const QJsonObject &body)
{
    const Checked<double> speed = DevelopmentCommands::number(body, QStringLiteral("speed"));
    if (const auto *error = std::get_if<ControlError>(&speed))
        return *error;
    if (!state.supportsPlaybackSpeed)
        return ControlError::rejected(QStringLiteral("Playback speed is unavailable for this source."));
    const std::optional<QString> source = boundedText(body.value(QLatin1StringView("source")), MaximumSourceBytes);
    const std::optional<QString> item = boundedText(body.value(QLatin1StringView("item")), MaximumItemBytes);
    if (!source || !item)
        return ControlError::invalid(
            QStringLiteral("Provide the source and item identifiers from the current media state."));
    // Both identifiers must match what plays now. If the caller read the state during one track
    // and the next has since begun, the speed is refused instead of being applied to the new
    // track.
    if (*source != state.sourceBundleIdentifier || state.contentItemIdentifier != item)
        return ControlError::rejected(
            QStringLiteral("The media source or item changed. Read fresh state before choosing a speed."));
    const double requested = std::get<double>(speed);
    const bool advertised = std::any_of(state.supportedPlaybackSpeeds.begin(), state.supportedPlaybackSpeeds.end(),
                                        [requested](double rate) { return std::abs(rate - requested) < SpeedMatch; });
    // Being advertised is not enough: a listed rate of 0 or 32 is still refused by the range.
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(requested > 0 && requested <= MaximumSpeed) || !advertised)
        return ControlError::invalid(QStringLiteral("Choose a playback speed advertised by the current source."));
    return SpeedRequest{requested, *source, *item};
}

struct SeekRequest
{
    double seconds = 0;
    // Empty when the caller named no target; the seek is then checked against the position range
    // alone.
    std::optional<QString> target;
};

Checked<SeekRequest> seekRequest(const MediaState &state, const QJsonObject &body)
{
    const Checked<double> seconds = DevelopmentCommands::number(body, QStringLiteral("seconds"));
    if (const auto *error = std::get_if<ControlError>(&seconds))
        return *error;
    if (!state.available || !state.supportsSeek)
        return ControlError::rejected(QStringLiteral("No seekable media source is available."));
    std::optional<QString> target;
    // Presence of the key is tested, not its value: leaving `target` out skips the comparison,
    // while an explicit null is refused as invalid.
    if (body.contains(QLatin1StringView("target"))) {
        target = boundedText(body.value(QLatin1StringView("target")), MaximumSeekTargetBytes);
        if (!target)
            return ControlError::invalid(QStringLiteral("Use the seek target from the current media state."));
        if (state.seekTarget != target)
            return ControlError::rejected(QStringLiteral("The media item changed. Read fresh state before seeking."));
    }
    const double position = std::get<double>(seconds);
    // Both ends are allowed. With a duration of 180, the positions 0 and 180 pass and 180.5 does
    // not; with a duration of 0, only 0 passes.
    if (!(position >= 0 && position <= state.duration))
        return ControlError::invalid(QStringLiteral("Seek time is outside the current track."));
    return SeekRequest{position, target};
}

// Rows whose one check is a capability of what plays now.
struct CapabilityRow
{
    const char *action;
    // A pointer to the member, not its value, so one constant table can be applied to whatever
    // state is current when the command arrives.
    bool MediaState::*capability;
    const char *refusal;
    void (MediaController::*operation)();
};

constexpr CapabilityRow CapabilityRows[] = {
    {"media.playPause", &MediaState::supportsPlayPause, "Play/pause is unavailable for this source.",
     &MediaController::playPause},
    {"media.next", &MediaState::supportsNext, "Next track is unavailable for this source.", &MediaController::next},
    {"media.previous", &MediaState::supportsPrevious, "Previous track is unavailable for this source.",
     &MediaController::previous},
    {"media.shuffle", &MediaState::supportsShuffle, "Shuffle is unavailable for this source.",
     &MediaController::toggleShuffle},
    {"media.repeat", &MediaState::supportsRepeat, "Repeat is unavailable for this source.",
     &MediaController::cycleRepeat},
    {"media.favorite", &MediaState::supportsFavorite, "Favorites are unavailable for this source.",
     &MediaController::toggleFavorite},
    {"media.copyLink", &MediaState::supportsCopyLink, "This source did not provide a copyable media link.",
     &MediaController::copyLink},
};

} // namespace

void CommandRows::addMedia(DevelopmentCommands &table, Store &store)
{
    // Every check reads the controller's state afresh when the command comes.
    table.add(QStringLiteral("media.refresh"), [&store] { store.media().refreshFromUser(); });

    for (const CapabilityRow &row : CapabilityRows) {
        // The row is copied into the closure, but the store is held by reference and must outlive
        // the table's use of it.
        table.add(QString::fromLatin1(row.action), [&store, row]() -> Refusal {
            MediaController &media = store.media();
            if (!(media.state().*row.capability))
                return ControlError::rejected(QString::fromLatin1(row.refusal));
            (media.*row.operation)();
            return std::nullopt;
        });
    }

    table.add(
        QStringLiteral("media.speed"),
        [&store](const QJsonObject &body) { return speedRequest(store.media().state(), body); },
        [&store](const SpeedRequest &request) -> Refusal {
            // The speed as sent: the controller matches it against what the source advertises.
            MediaController &media = store.media();
            // Passing the checker does not guarantee success: the controller answers false when it
            // does not take the submission, and that becomes a rejection.
            if (!media.setPlaybackSpeed(request.speed, request.source, request.item))
                return refusedSubmission(media, QStringLiteral("Playback speed could not be submitted."));
            return std::nullopt;
        });

    table.add(
        QStringLiteral("media.seek"),
        [&store](const QJsonObject &body) { return seekRequest(store.media().state(), body); },
        [&store](const SeekRequest &request) -> Refusal {
            MediaController &media = store.media();
            if (!media.seek(request.seconds, request.target))
                return refusedSubmission(media, QStringLiteral("The seek could not be submitted."));
            return std::nullopt;
        });
}
