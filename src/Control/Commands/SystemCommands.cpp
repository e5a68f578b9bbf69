/*
 * Registers the rows that refresh system state and write volume, mute, output device and
 * brightness. Body checks turn JSON into values within range before an operation sees them; the
 * operation then tests, where it needs to, what the current state allows. The system controller
 * performs the write, and writeResult maps its result to nothing, 409 or 500. Bad parameters thus
 * answer 400 before any hardware state is consulted.
 */
#include "Control/Commands/CommandRows.h"
#include "Services/System/SystemController.h"
#include "Store/Store.h"

#include <QtCore/QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

using CommandRows::ControlError;
using CommandRows::Refusal;
template<class T> using Checked = DevelopmentCommands::Checked<T>;
using OperationResult = SystemController::OperationResult;

// Bounds a relative change in either direction: -0.25 and 0.25 pass, 0.3 does not.
constexpr double MaximumVolumeStep = 0.25;
// The largest value a quint32 holds, written as a double because JSON numbers arrive as doubles.
constexpr double MaximumObjectId = 4294967295.0;

Checked<double> number(const QJsonObject &body, const QString &key) { return DevelopmentCommands::number(body, key); }

// Converts a JSON number to an object id without rounding or wrapping: 42 gives 42, while 42.5, -1
// and 4294967296 give nothing.
std::optional<quint32> objectId(double value)
{
    // The range test has to come before the cast, because converting a double that quint32 cannot
    // hold is undefined behaviour.
    if (value < 0 || value > MaximumObjectId || std::floor(value) != value)
        return std::nullopt;
    return quint32(value);
}

// A write that was not attempted is out of date (409); one that was rejected may have partly
// applied (500).
Refusal writeResult(const OperationResult &result)
{
    switch (result.kind) {
    case OperationResult::Kind::succeeded:
        return std::nullopt;
    case OperationResult::Kind::refused:
        return ControlError::rejected(result.message);
    case OperationResult::Kind::failed:
        return ControlError::failed(QStringLiteral("The system write failed: ") + result.message
                                    + QStringLiteral(" It may have partially applied; read state before retrying."));
    }
    return std::nullopt;
}

// A level from 0 to 1 under `key`, else `outOfRange`.
Checked<double> level(const QJsonObject &body, const QString &key, const QString &outOfRange)
{
    Checked<double> value = number(body, key);
    // An error from number() skips this test and is returned as it is. Both ends are allowed, so 0
    // and 1 pass and 1.01 is refused.
    if (const double *read = std::get_if<double>(&value); read && (*read < 0 || *read > 1))
        return ControlError::invalid(outOfRange);
    return value;
}

// A relative volume change together with the output it is meant for. The id and uid travel with
// the delta so that the write can be tied to the device the caller had in view.
struct VolumeStep
{
    double delta = 0;
    quint32 id = 0;
    QString uid;
};

// Reads delta, then id, then uid, and stops at the first problem. A missing or non-numeric delta
// or id gets the text from number(), which names the key; a value out of range or a uid that is no
// string gets the shared text.
Checked<VolumeStep> volumeStep(const QJsonObject &body)
{
    const QString malformed = QStringLiteral(
        "A small relative volume change and expected output identity are required.");
    const Checked<double> delta = number(body, QStringLiteral("delta"));
    if (const auto *error = std::get_if<ControlError>(&delta))
        return *error;
    const Checked<double> id = number(body, QStringLiteral("id"));
    if (const auto *error = std::get_if<ControlError>(&id))
        return *error;
    const std::optional<quint32> device = objectId(std::get<double>(id));
    if (std::abs(std::get<double>(delta)) > MaximumVolumeStep || !device)
        return ControlError::invalid(malformed);
    const QJsonValue uid = body.value(QStringLiteral("uid"));
    if (!uid.isString())
        return ControlError::invalid(malformed);
    return VolumeStep{std::get<double>(delta), *device, uid.toString()};
}

// Unlike volumeStep, this folds a missing id, a wrong type and an impossible value into one
// message.
Checked<quint32> outputId(const QJsonObject &body)
{
    const Checked<double> value = number(body, QStringLiteral("id"));
    const double *read = std::get_if<double>(&value);
    const std::optional<quint32> id = read ? objectId(*read) : std::nullopt;
    if (!id)
        return ControlError::invalid(QStringLiteral("Invalid output device."));
    return *id;
}

} // namespace

void CommandRows::addSystem(DevelopmentCommands &table, Store &store)
{
    // The reference is taken once, at registration, and captured by the rows below, so the
    // controller has to live as long as the table.
    SystemController &system = store.system();
    table.add(QStringLiteral("system.refresh"), [&system] { system.refresh(); });

    table.add(
        QStringLiteral("system.volume"),
        [](const QJsonObject &body) {
            return level(body, QStringLiteral("value"), QStringLiteral("Volume must be between zero and one."));
        },
        [&system](double value) -> Refusal {
            // The capability is read when the command runs, not when the row is added, so it
            // follows a change of output.
            if (!system.state().canSetVolume)
                return ControlError::rejected(QStringLiteral("The current output has no writable volume control."));
            // An absolute level goes with a zero delta; system.adjustVolume calls the same method
            // with no level and a delta.
            return writeResult(system.writeVolume(value, 0));
        });

    table.add(QStringLiteral("system.mute"), [&system]() -> Refusal {
        if (!system.state().canSetMute)
            return ControlError::rejected(QStringLiteral("The current output has no writable mute control."));
        return writeResult(system.writeMuteControl());
    });

    // No capability test: the write itself refuses when the output is no longer the expected one.
    table.add(QStringLiteral("system.adjustVolume"), &volumeStep, [&system](const VolumeStep &step) -> Refusal {
        return writeResult(system.writeVolume(std::nullopt, step.delta, step.id, step.uid));
    });

    table.add(QStringLiteral("system.output"), &outputId, [&system](quint32 id) -> Refusal {
        const QList<AudioOutputState> &outputs = system.outputDevices();
        // Only an id in the current device list goes further; a well-formed id that is not listed
        // is answered with 409 rather than 400.
        if (std::none_of(outputs.cbegin(), outputs.cend(),
                         [id](const AudioOutputState &entry) { return entry.id == id; }))
            return ControlError::rejected(QStringLiteral("That output device is unavailable."));
        const SystemState &state = system.state();
        // Choosing the output already in use is let through even when the default cannot be
        // changed. With 42 current and selection unavailable, 42 goes on to the write and 57 is
        // refused.
        if (!state.canSelectOutputDevice && state.outputDeviceID != id)
            return ControlError::rejected(QStringLiteral("The default output cannot be changed."));
        return writeResult(system.selectOutputDeviceWithResult(id));
    });

    table.add(
        QStringLiteral("system.brightness"),
        [](const QJsonObject &body) {
            return level(body, QStringLiteral("value"), QStringLiteral("Brightness must be between zero and one."));
        },
        [&system](double value) -> Refusal {
            if (!system.state().canSetBrightness)
                return ControlError::rejected(QStringLiteral("No active display has a writable brightness control."));
            return writeResult(system.writeBrightness(value, 0));
        });
}
