// The system controller's other sources: display brightness with its key watcher, the power
// sources, Bluetooth devices with their permission, accessory batteries and Focus.

#include "Services/System/SystemController.h"

#include "Services/System/SystemPropertyValues.h"
#include "Platform/Bluetooth.h"
#include "Platform/DeviceRegistry.h"
#include "Platform/DisplayBrightness.h"
#include "Platform/Displays.h"
#include "Platform/FocusStatus.h"
#include "Platform/PowerSources.h"
#include "Base/MivoNaturalOrder.h"
#include "Base/Published.h"

#include <QtCore/QPointer>
#include <QtCore/QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

// The area names are keys of capabilityMessages. Each area holds one text at a time, so a later
// insert replaces the earlier one and a remove means there is nothing to explain.
const QString BatteryArea = QStringLiteral("battery");
const QString BrightnessArea = QStringLiteral("brightness");
const QString FocusArea = QStringLiteral("focus");
// These keys name the error lines. The lines are joined in ascending key order, so a battery read
// problem comes before a brightness one, and brightnessControl before brightnessRead.
const QString BatteryReadKey = QStringLiteral("batteryRead");
const QString BrightnessReadKey = QStringLiteral("brightnessRead");
const QString BrightnessControlKey = QStringLiteral("brightnessControl");
// SystemErrorLines::hardware() spells out this key and the next one to leave their lines out.
// Renaming either here alone would make a permission outcome count as a hardware problem.
const QString BluetoothAccessKey = QStringLiteral("bluetoothAccess");
const QString FocusAccessKey = QStringLiteral("focusAccess");

} // namespace

// --- Brightness

void SystemController::readBrightness(SystemState &next)
{
    EvidenceScope evidence(m_evidence, QStringLiteral("brightness"));
    // Start from "unavailable", so that each early return below leaves a consistent answer. The
    // level itself is not reset and keeps the value the caller passed in.
    next.brightnessAvailable = false;
    next.canSetBrightness = false;
    next.brightnessDisplayID.reset();
    // This is the display writeBrightness sends its level to. Clearing it first means a read that
    // finds nothing also leaves no target to write to.
    m_brightnessDisplay.reset();
    if (!m_privateAPIs) {
        next.capabilityMessages.insert(BrightnessArea,
                                       QStringLiteral("Brightness control requires the private integrations setting."));
        return;
    }
    if (!m_displayServices) {
        next.capabilityMessages.insert(
            BrightnessArea,
            QStringLiteral("DisplayServices brightness symbols are unavailable on this macOS version."));
        return;
    }
    QList<quint32> displays;
    if (!m_platform.brightness || m_platform.brightness->activeDisplays(&displays) != 0) {
        setError(BrightnessReadKey, QStringLiteral("CoreGraphics could not list active displays."));
        return;
    }

    const QList<DisplayDescription> screens = m_platform.displays ? m_platform.displays->screens()
                                                                  : QList<DisplayDescription>();
    const quint32 mainDisplay = m_platform.displays ? m_platform.displays->mainDisplayId() : 0;
    const auto isBuiltIn = [&screens](quint32 id) {
        return std::any_of(screens.cbegin(), screens.cend(),
                           [id](const DisplayDescription &screen) { return screen.id == id && screen.isBuiltIn; });
    };
    // Built-in displays first, then the main display, then the others; by number within each.
    const auto rank = [&](quint32 id) { return isBuiltIn(id) ? 0 : id == mainDisplay ? 1 : 2; };
    // With 5 as the main display, 9 built in and 2 external, the order becomes 9, 5, 2. Comparing
    // the numbers within a rank makes the result independent of the order in which the system
    // lists the displays.
    std::sort(displays.begin(), displays.end(),
              [&rank](quint32 a, quint32 b) { return rank(a) != rank(b) ? rank(a) < rank(b) : a < b; });

    // The first display that returns a usable level wins and ends the method; the ones after it
    // are not asked.
    for (quint32 display : std::as_const(displays)) {
        float level = 0;
        // A NaN must be rejected here, because std::clamp would pass it on unchanged into the
        // state.
        if (m_displayServices->getBrightness(display, &level) != 0 || !std::isfinite(level))
            continue;
        m_brightnessDisplay = display;
        next.brightnessDisplayID = display;
        next.brightness = std::clamp(double(level), 0.0, 1.0);
        next.brightnessAvailable = true;
        // The order matters: canChangeBrightness is called only after both symbols are known to
        // exist. A display can therefore be readable without being settable.
        next.canSetBrightness = m_displayServices->hasSetBrightness() && m_displayServices->hasCanChangeBrightness()
            && m_displayServices->canChangeBrightness(display);
        const auto screen = std::find_if(screens.cbegin(), screens.cend(),
                                         [display](const DisplayDescription &s) { return s.id == display; });
        next.brightnessDisplayName = screen != screens.cend() ? screen->name
            : isBuiltIn(display)                              ? QStringLiteral("Built-in display")
                                                              : QStringLiteral("Display");
        if (next.canSetBrightness)
            next.capabilityMessages.remove(BrightnessArea);
        else
            next.capabilityMessages.insert(BrightnessArea,
                                           QStringLiteral("This display exposes brightness reading only."));
        setError(BrightnessReadKey, std::nullopt);
        return;
    }
    // The displays were listed but none gave a level. That is a missing capability and not a
    // failed read, so the message changes and the error line is cleared.
    next.brightnessDisplayName.clear();
    next.capabilityMessages.insert(
        BrightnessArea,
        QStringLiteral(
            "No active display supports DisplayServices brightness. External DDC displays are not supported."));
    setError(BrightnessReadKey, std::nullopt);
}

// Reads first, writes, then reads back. A refused result means the write was turned down before
// the attempt, and a failed one that the attempt ended with a status other than 0.
SystemController::OperationResult SystemController::writeBrightness(std::optional<double> absolute, double delta,
                                                                    std::optional<quint32> expectedDisplayID)
{
    if (!m_running || !m_privateAPIs) {
        const QString message = QStringLiteral("Brightness control requires private integrations.");
        setError(BrightnessControlKey, message);
        return OperationResult::refused(message);
    }
    // This fresh read gives the delta and the target check the hardware's present values. It
    // raises no HUD, so the read after the write announces only what changed from here on.
    read(Brightness, false);
    // When the read found no display, the empty ID also differs from the expected one, so the
    // write is refused in that case too.
    if (expectedDisplayID && m_state.brightnessDisplayID != expectedDisplayID)
        return OperationResult::refused(QStringLiteral("Brightness target changed. No write was submitted."));
    // An absolute value wins and the delta is then ignored. A level of 0.95 moved by 0.1 gives
    // 1.05, which the clamp below turns into 1.0.
    const double target = absolute ? *absolute : m_state.brightness + delta;
    if (!std::isfinite(target) || !m_brightnessDisplay || !m_displayServices || !m_state.canSetBrightness) {
        const QString message = QStringLiteral(
            "No active display exposes brightness control. External DDC displays are not supported.");
        setError(BrightnessControlKey, message);
        return OperationResult::refused(message);
    }
    // Counted before the attempt, so a write that fails is included.
    m_evidence.countHardwareWrite();
    const quint32 display = *m_brightnessDisplay;
    const float level = float(std::clamp(target, 0.0, 1.0));
    // The -1 stays when the display no longer accepts changes at this second check, and is then
    // reported like an error status from the write itself.
    int status = -1;
    if (m_displayServices->hasSetBrightness() && m_displayServices->hasCanChangeBrightness()
        && m_displayServices->canChangeBrightness(display))
        status = m_displayServices->setBrightness(display, level);
    std::optional<QString> message;
    if (status != 0)
        message = QStringLiteral("DisplayServices could not set brightness (%1).").arg(status);
    // After a successful write the message is empty, which removes the line left by an earlier
    // failure.
    setError(BrightnessControlKey, message);
    // Done after a failed write as well, so the published level is what the hardware reports and
    // not what was asked for.
    read(Brightness, true);
    // The display settles a moment later; read it again then.
    scheduleRead(Brightness, 150ms);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}

// Installs the key watcher only when listening is already permitted; no permission is requested
// here. The keys are published as available only once the tap has joined the event loop.
void SystemController::installBrightnessKeyObserverIfAuthorized()
{
    if (!m_platform.brightness || !m_platform.brightness->preflightListenEventAccess())
        return;
    // The callback and the tasks it posts may run after the controller is gone. The QPointer is
    // null by then, so each of them checks it before touching a member.
    const QPointer<SystemController> self(this);
    std::unique_ptr<KeyEventTap> tap = m_platform.brightness->createListenOnlyTap([self](const KeyTapEvent &event) {
        if (!self)
            return;
        if (event.kind == KeyTapEvent::Kind::disabledByTimeout
            || event.kind == KeyTapEvent::Kind::disabledByUserInput) {
            // The system switched the tap off; switch it back on.
            self->m_scheduler.post([self] {
                // The tap is checked again because this task runs later, when it may have been
                // released.
                if (self && self->m_keyTap)
                    self->m_keyTap->setEnabled(true);
            });
            return;
        }
        const int keyCode = event.keyCode();
        const int keyState = event.keyState();
        // A matching event changes nothing itself but asks for a read 80 ms later. Events that
        // follow before that read runs join it, so a quick burst of key presses does not cause one
        // read per press.
        if (event.kind == KeyTapEvent::Kind::systemDefined && event.subtype == 8 && (keyCode == 2 || keyCode == 3)
            && keyState == 0x0A)
            self->m_scheduler.post([self] {
                if (self)
                    self->scheduleRead(Brightness, 80ms);
            });
    });
    // A tap that cannot join the event loop is released here rather than kept alive unused.
    if (!tap || !tap->attachToMainLoop())
        return;
    m_keyTap = std::move(tap);
    m_keyTap->setEnabled(true);
    // The state is changed on a copy and handed to publishState, which needs the old snapshot
    // still in place to see the difference.
    SystemState next = m_state;
    next.brightnessKeysAvailable = true;
    publishState(next);
}

// --- Battery and power source

void SystemController::readBattery(SystemState &next)
{
    EvidenceScope evidence(m_evidence, QStringLiteral("battery"));
    // A missing service and a failed query both end up as an empty optional and are reported in
    // the same way.
    const std::optional<QVariantList> sources = m_platform.power ? m_platform.power->sources() : std::nullopt;
    if (!sources) {
        // Only the availability is withdrawn; the charge and the other battery fields keep the
        // values the caller passed in.
        next.batteryAvailable = false;
        next.capabilityMessages.insert(BatteryArea, QStringLiteral("Power source information is unavailable."));
        setError(BatteryReadKey, QStringLiteral("IOKit could not read power source information."));
        return;
    }
    // These are the values for a machine without a battery. The loop overrides them when it finds
    // one.
    next.batteryAvailable = true;
    next.isCharging = false;
    next.hasBattery = false;
    next.isOnACPower = m_platform.power->providingType() == PowerSources::ACPower;

    for (const QVariant &entry : *sources) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap source = entry.toMap();
        // Only an explicit false skips the source. An empty optional is not equal to false, so a
        // battery without a presence flag still counts as present.
        if (SystemPropertyValues::text(source.value(PowerSources::TypeKey)) != PowerSources::InternalBattery
            || SystemPropertyValues::boolean(source.value(PowerSources::IsPresentKey)) == false)
            continue;
        next.hasBattery = true;
        // An absent charging flag is taken as not charging.
        next.isCharging = SystemPropertyValues::boolean(source.value(PowerSources::IsChargingKey)).value_or(false);
        // The battery's own state wins over what the system says powers the machine.
        next.isOnACPower = SystemPropertyValues::text(source.value(PowerSources::StateKey)) == PowerSources::ACPower;
        const std::optional<double> current = SystemPropertyValues::number(
            source.value(PowerSources::CurrentCapacityKey));
        const std::optional<double> maximum = SystemPropertyValues::number(source.value(PowerSources::MaxCapacityKey));
        // The maximum must be above zero because it is the divisor. For example, 1 of 8 gives 12.5
        // and becomes 13, while 51 of 50 gives 102 and is limited to 100.
        if (current && maximum && *maximum > 0) {
            // Halves round away from zero; NaN and below zero give 0.
            const double percent = std::round(*current * 100 / *maximum);
            // NaN is handled before the conversion, since turning it into an int is undefined
            // behaviour.
            next.batteryPercent = std::isnan(percent) ? 0 : int(std::clamp(percent, 0.0, 100.0));
            next.capabilityMessages.remove(BatteryArea);
        } else {
            // The battery exists but its charge is unknown: hasBattery stays true and
            // batteryPercent is left alone. The read itself worked, so the error line is still
            // cleared below.
            next.batteryAvailable = false;
            next.capabilityMessages.insert(BatteryArea, QStringLiteral("Battery capacity is not available yet."));
        }
        // The first present internal battery decides everything; later entries are not looked at.
        setError(BatteryReadKey, std::nullopt);
        return;
    }
    // batteryAvailable stays true here because the power sources could be read. A reader must
    // check hasBattery to tell this 0 percent from an empty battery.
    next.batteryPercent = 0;
    next.capabilityMessages.insert(BatteryArea, QStringLiteral("This Mac has no internal battery."));
    setError(BatteryReadKey, std::nullopt);
}

void SystemController::setRequestingBluetoothAccess(bool requesting)
{
    publishIfChanged(this, m_isRequestingBluetoothAccess, requesting,
                     &SystemController::isRequestingBluetoothAccessChanged);
}

void SystemController::setRequestingFocusAccess(bool requesting)
{
    publishIfChanged(this, m_isRequestingFocusAccess, requesting, &SystemController::isRequestingFocusAccessChanged);
}

// Asks the system only while the authorization is 0. With another value the decision already
// exists, so the method re-reads the devices and stores the outcome as an error line, or clears
// that line when access is granted.
void SystemController::requestBluetoothAccess()
{
    if (!m_running) {
        setError(BluetoothAccessKey, stoppedText());
        return;
    }
    // A second call while an answer is pending is dropped, so the serial of the open request stays
    // valid.
    if (m_isRequestingBluetoothAccess)
        return;
    // A missing service counts as 0 and is stopped by the usage description check below, before
    // the pointer is used.
    const int authorization = m_platform.bluetooth ? m_platform.bluetooth->authorization() : 0;
    if (authorization != 0) {
        read(Bluetooth, false);
        setError(
            BluetoothAccessKey,
            authorization == SystemPropertyValues::Authorized
                ? std::nullopt
                : std::optional<QString>(QStringLiteral("Enable Bluetooth access for Tessaryn in System Settings > "
                                                        "Privacy & Security > Bluetooth.")));
        return;
    }
    // macOS terminates an app that touches Bluetooth without this text in its Info.plist, so the
    // check has to come before the request.
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSBluetoothAlwaysUsageDescription")) || !m_platform.bluetooth) {
        setError(BluetoothAccessKey,
                 QStringLiteral("The app bundle needs NSBluetoothAlwaysUsageDescription before it "
                                "can request Bluetooth access."));
        return;
    }
    setError(BluetoothAccessKey, std::nullopt);
    setRequestingBluetoothAccess(true);
    const QPointer<SystemController> self(this);
    const qint64 generation = m_generation;
    // The generation rules out answers from an earlier run, the serial those from an earlier
    // request in the same run. If request 1 has ended and request 2 is open, a late answer
    // carrying 1 is ignored.
    const quint64 serial = ++m_bluetoothRequestSerial;
    m_bluetoothAccessRequest = m_platform.bluetooth->requestAccess([self, generation, serial](int managerState) {
        if (self)
            self->bluetoothPermissionChanged(managerState, generation, serial);
    });
}

// Handles a manager state reported for the open request. While the authorization is still 0 and
// the manager is not unsupported, nothing happens and the request stays open for the next report.
void SystemController::bluetoothPermissionChanged(int managerState, qint64 generation, quint64 serial)
{
    // Only the answer of the request held now, in this run, counts.
    if (!m_running || generation != m_generation || !m_bluetoothAccessRequest || serial != m_bluetoothRequestSerial)
        return;
    // The service is not checked for null because a held request can only have come from it.
    const int authorization = m_platform.bluetooth->authorization();
    if (authorization != 0) {
        m_bluetoothAccessRequest.reset();
        setRequestingBluetoothAccess(false);
        read(Bluetooth, false);
        setError(BluetoothAccessKey,
                 authorization == SystemPropertyValues::Authorized
                     ? std::nullopt
                     : std::optional<QString>(QStringLiteral("Bluetooth access was not granted.")));
    } else if (managerState == Bluetooth::ManagerUnsupported) {
        // No decision can follow on such a machine, so the request ends here. Otherwise the
        // requesting flag would stay set and block further requests.
        m_bluetoothAccessRequest.reset();
        setRequestingBluetoothAccess(false);
        setError(BluetoothAccessKey, QStringLiteral("This Mac does not support CoreBluetooth authorization."));
    }
}

// --- Focus

void SystemController::readFocus(SystemState &next)
{
    EvidenceScope evidence(m_evidence, QStringLiteral("focus"));
    next.focusAvailable = false;
    const int status = m_platform.focus ? m_platform.focus->authorizationStatus() : 0;
    next.focusAuthorization = SystemPropertyValues::authorizationText(status);
    next.focusEnabled = false;
    switch (status) {
    case SystemPropertyValues::Authorized:
        // Authorized cannot be 0, which has its own case, so the service exists here. An empty
        // answer means that access is granted but the status is not shared, and Focus then stays
        // unavailable.
        if (const std::optional<bool> focused = m_platform.focus->isFocused()) {
            next.focusEnabled = *focused;
            next.focusAvailable = true;
            next.capabilityMessages.insert(
                FocusArea,
                QStringLiteral("Read-only shared Focus status; mode names and Focus control are unavailable."));
        } else {
            next.capabilityMessages.insert(FocusArea,
                                           QStringLiteral("Focus status is not currently shared with this app."));
        }
        break;
    case 0:
        next.capabilityMessages.insert(
            FocusArea,
            QStringLiteral("Focus status needs prior authorization. Tessaryn does not request it at startup."));
        break;
    case 1:
        next.capabilityMessages.insert(FocusArea, QStringLiteral("Focus status access is restricted."));
        break;
    case 2:
        next.capabilityMessages.insert(FocusArea, QStringLiteral("Focus status access was denied."));
        break;
    default:
        next.capabilityMessages.insert(FocusArea, QStringLiteral("Focus status is unavailable on this macOS version."));
        break;
    }
}

// Follows the same steps as the Bluetooth request, but without a serial: the generation alone
// tells whether an answer still belongs to this run.
void SystemController::requestFocusAccess()
{
    if (!m_running) {
        setError(FocusAccessKey, stoppedText());
        return;
    }
    if (m_isRequestingFocusAccess)
        return;
    const int status = m_platform.focus ? m_platform.focus->authorizationStatus() : 0;
    if (status != 0) {
        read(Focus, false);
        setError(FocusAccessKey,
                 status == SystemPropertyValues::Authorized
                     ? std::nullopt
                     : std::optional<QString>(
                         QStringLiteral("Focus status access is disabled or restricted. Review Tessaryn's Focus "
                                        "status access in System Settings.")));
        return;
    }
    if (!m_bundle.hasUsageDescription(QStringLiteral("NSFocusStatusUsageDescription")) || !m_platform.focus) {
        setError(FocusAccessKey,
                 QStringLiteral("The app bundle needs NSFocusStatusUsageDescription before it can "
                                "request Focus status access."));
        return;
    }
    setError(FocusAccessKey, std::nullopt);
    setRequestingFocusAccess(true);
    const QPointer<SystemController> self(this);
    const qint64 generation = m_generation;
    // The status passed to the callback is ignored; the outcome is judged from a new read.
    m_platform.focus->requestAuthorization([self, generation](int) {
        // The answer may come on any thread; the state is touched on the controller's own.
        const auto handle = [self, generation] {
            // Checked inside the handler because a queued call runs later, when the controller may
            // have been stopped, restarted or destroyed.
            if (!self || !self->m_running || self->m_generation != generation)
                return;
            self->setRequestingFocusAccess(false);
            // Must come before setError, whose message depends on the authorization text this read
            // publishes.
            self->read(Focus, false);
            self->setError(FocusAccessKey,
                           self->m_state.focusAuthorization == QStringLiteral("authorized")
                               ? std::nullopt
                               : std::optional<QString>(QStringLiteral("Focus status access was not granted.")));
        };
        // An answer on the controller's own thread is handled at once. From another thread it is
        // queued to the controller's event loop, and Qt drops it if the controller is destroyed
        // first.
        if (self && QThread::currentThread() == self->thread())
            handle();
        else if (self)
            QMetaObject::invokeMethod(self.data(), handle, Qt::QueuedConnection);
    });
}
