/*
 * Takes over the volume, mute and brightness keys and turns them into writes through the system
 * controller. start checks permissions and installs a key tap, whose events arrive at handle;
 * handle decides whether a key is consumed or passed on, and handleKeyDown carries out a press.
 * m_presses remembers how each key's press was treated so that repeats and the release follow it.
 * updateStatus derives availability and the status text from the tap, the enabled categories, the
 * system state and its error. Failure paths set their own text, which stays because updateStatus
 * leaves the text alone without an active tap.
 */
#include "Services/System/HardwareKeyController.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Models/SystemState.h"
#include "Platform/AccessTrust.h"
#include "Platform/HostStatus.h"
#include "Services/System/SystemController.h"
#include "Services/System/SystemHUDRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QThread>

#include <cmath>

namespace {

using Disposition = HardwareKeys::Disposition;

// The normal step is 0.0625; four fine steps of 0.015625, taken with Shift, make up one.
constexpr double Step = 1.0 / 16.0;
constexpr double FineStep = 1.0 / 64.0;
// Control, Option, Command and Help: a key pressed with one of them keeps its system meaning.
// Shift, Caps Lock, Function and the numeric pad do not count.
constexpr quint64 SystemModifiers = 0x5C0000;

QString tapFailedText()
{
    return QStringLiteral(
        "System HUD replacement is unavailable: the window system did not let Tessaryn take the media "
        "keys. Another program may hold them; close it, then try again.");
}

QString sourceFailedText()
{
    return QStringLiteral("System HUD replacement is unavailable: its main-run-loop source could not be created.");
}

QString stayedDisabledText()
{
    return QStringLiteral("System HUD replacement is unavailable: the window system left the media-key grab disabled.");
}

QString disabledByUserText()
{
    return QStringLiteral("The window system disabled system HUD replacement. Turn replacement off and on to retry.");
}

QString reenableFailedText()
{
    return QStringLiteral("System HUD replacement is unavailable: the window system could not restore the media-key "
                          "grab after a timeout. Turn replacement off and on to retry.");
}

QString systemErrorText()
{
    return QStringLiteral("System HUD replacement is paused while the system service reports an error. Hardware keys "
                          "keep the desktop's usual behaviour.");
}

QString bothCategoriesOffText()
{
    return QStringLiteral("System HUD replacement is inactive: both volume and brightness HUD categories are disabled. "
                          "Hardware keys keep the desktop's usual behaviour.");
}

// The switch is named only where the host offers it: a host whose brightness is a public service
// has no switch for the user to find.
QString nothingServedText(bool privateIntegrationsOffered)
{
    return QStringLiteral("System HUD replacement is unavailable: no readable, writable volume, mute, or brightness "
                          "control is available. ")
        + (privateIntegrationsOffered ? QStringLiteral("Brightness also requires private integrations. ") : QString())
        + QStringLiteral("Hardware keys keep the desktop's usual behaviour.");
}

// Mute belongs to the volume category; the keys not named here are treated as brightness.
bool isVolumeKey(HardwareKeyController::MediaKey key)
{
    using Key = HardwareKeyController::MediaKey;
    return key == Key::soundUp || key == Key::soundDown || key == Key::mute;
}

// False as well when no application object exists, so an event then passes through.
bool onMainThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

std::optional<HardwareKeyController::MediaKey> HardwareKeyController::mediaKey(int keyCode)
{
    // The cast relies on the MediaKey enumerators having these raw codes. Any other code is left
    // to the system.
    switch (keyCode) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 7:
        return MediaKey(keyCode);
    default:
        return std::nullopt;
    }
}

HardwareKeyController::HardwareKeyController(SystemController &system, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_system(system),
      m_platform(platform)
{
    // A new snapshot or error can change what is served; only a live tap has a status to keep.
    const auto follow = [this] {
        // Without a tap, the status holds the reason it is missing, and a state change must not
        // disturb that.
        if (m_enabled && m_tap)
            updateStatus(m_system.state(), m_system.hardwareError());
    };
    connect(&m_system, &SystemController::stateChanged, this, follow);
    connect(&m_system, &SystemController::lastErrorChanged, this, follow);
}

// The tap goes with the controller: destroying it detaches and releases it, and its handler
// holds the controller only weakly, so an event already under way finds nothing to call.
HardwareKeyController::~HardwareKeyController() = default;

QString HardwareKeyController::offText() { return QStringLiteral("System HUD replacement is off."); }

QString HardwareKeyController::unavailableOnSessionText(const QString &reason)
{
    return QStringLiteral("System HUD replacement is unavailable on this session: ") + reason;
}

std::optional<QString> HardwareKeyController::unavailableOnSession() const
{
    // Without a key platform there is no reason to give here; checkPermissions catches that case
    // itself.
    return m_platform.keys ? m_platform.keys->unavailableReason() : std::nullopt;
}

QString HardwareKeyController::accessibilityRequiredText()
{
    return QStringLiteral("System HUD replacement needs the window system to pass on the media keys. Use Grant Access, "
                          "make sure no other program holds them, then try again.");
}

QString HardwareKeyController::inputMonitoringRequiredText()
{
    return QStringLiteral("System HUD replacement needs to read the media keys. Use Grant Access, make sure no other "
                          "program holds them, then try again. A relaunch may be required.");
}

void HardwareKeyController::categoryChanged(bool volume)
{
    // Forgets the presses of one category only. A key of it held down at this moment is then
    // passed on, repeats and release included, until it is pressed anew. erase returns the next
    // entry, so the iterator moves on only in the other branch.
    for (auto it = m_presses.begin(); it != m_presses.end();) {
        if (isVolumeKey(it.key()) == volume)
            it = m_presses.erase(it);
        else
            ++it;
    }
    // An old write failure would otherwise keep hiding the new status, as it takes precedence in
    // updateStatus.
    m_failure.reset();
    updateStatus();
}

void HardwareKeyController::start(bool enabled)
{
    if (!enabled) {
        stop();
        return;
    }
    // Stays true when a later step fails: it records the wish for replacement, while m_tap shows
    // whether it works. Calling start again retries.
    m_enabled = true;
    m_failure.reset();
    // Success also proves that the key platform is there, which the creation of the tap below
    // depends on.
    if (!checkPermissions())
        return;
    // A working tap is kept, so repeated starts only refresh the status. One that is invalid or
    // disabled is removed and replaced.
    if (tapIsActive()) {
        updateStatus();
        return;
    }
    removeTap();

    // The handler captures a weak pointer, not the controller itself, so it does not keep a bare
    // pointer to something that may be gone.
    const QPointer<HardwareKeyController> self(this);
    std::unique_ptr<ActiveKeyTap> tap = m_platform.keys->createActiveTap([self](const KeyTapEvent &event) {
        // The system may call from elsewhere; state is touched on the main thread only.
        if (!onMainThread() || !self)
            return Disposition::pass;
        return self->handle(event);
    });
    if (!tap) {
        setAvailable(false);
        setStatus(tapFailedText());
        return;
    }
    // The tap is still local here, so returning releases it and m_tap stays empty.
    if (!tap->attachToMainLoop()) {
        setAvailable(false);
        setStatus(sourceFailedText());
        return;
    }
    m_tap = std::move(tap);
    m_tap->setEnabled(true);
    // Enabling can fail without a return value, so the tap is asked for its state before anything
    // is reported as active.
    if (m_tap->isEnabled()) {
        updateStatus();
    } else {
        removeTap();
        setAvailable(false);
        setStatus(stayedDisabledText());
    }
}

void HardwareKeyController::stop()
{
    // Cleared first, so that nothing triggered by the steps below still finds replacement wanted.
    m_enabled = false;
    removeTap();
    m_failure.reset();
    setAvailable(false);
    setStatus(offText());
}

void HardwareKeyController::requestAccessAndStart()
{
    HardwareKeys *keys = m_platform.keys;
    AccessTrust *access = m_platform.access;
    // Access may be missing only if the tap does not need it, which is what makes the use of the
    // pointer below valid.
    if (keys && (access || !keys->tapNeedsAccessibility())) {
        // The trust prompt answers later; Input Monitoring is asked once trust is there.
        if (keys->tapNeedsAccessibility() && !access->isProcessTrusted())
            access->requestTrust();
        else if (!keys->preflightListenEventAccess())
            keys->requestListenEventAccess();
    }
    // Started whatever the prompts lead to: if a permission is still absent, start ends in
    // checkPermissions, which sets the text telling the user what to grant.
    start(true);
}

// Does more than check: on failure it removes the tap, clears availability and sets the matching
// text. Callers can simply return, but must not use m_tap afterwards without testing it. The
// reason given by the session comes first, since no grant could help there.
bool HardwareKeyController::checkPermissions()
{
    const HardwareKeys *keys = m_platform.keys;
    if (const std::optional<QString> reason = unavailableOnSession()) {
        removeTap();
        setAvailable(false);
        setStatus(unavailableOnSessionText(*reason));
        return false;
    }
    // Trust counts only where the tap needs it. A missing key platform makes this false, so the
    // accessibility text is shown.
    const bool trusted = keys
        && (!keys->tapNeedsAccessibility() || (m_platform.access && m_platform.access->isProcessTrusted()));
    if (trusted && keys->preflightListenEventAccess())
        return true;
    removeTap();
    setAvailable(false);
    setStatus(trusted ? inputMonitoringRequiredText() : accessibilityRequiredText());
    return false;
}

bool HardwareKeyController::tapIsActive() const { return m_tap && m_tap->isValid() && m_tap->isEnabled(); }

// Disables the tap before releasing it and forgets the presses, whose releases would no longer
// arrive here. Harmless when there is no tap.
void HardwareKeyController::removeTap()
{
    if (m_tap)
        m_tap->setEnabled(false);
    m_tap.reset();
    m_presses.clear();
}

bool HardwareKeyController::categoryEnabled(MediaKey key) const
{
    return isVolumeKey(key) ? m_volumeEnabled : m_brightnessEnabled;
}

// A key is served only if its category is on and the value can be both read and written. A device
// ID without a UID is not enough, because writes name the output by both. The isfinite tests keep
// NaN from being used as a starting value.
bool HardwareKeyController::supports(MediaKey key, const SystemState &state) const
{
    if (!categoryEnabled(key))
        return false;
    switch (key) {
    case MediaKey::soundUp:
    case MediaKey::soundDown:
        return state.outputDeviceID && !state.outputDeviceUID.isEmpty() && state.volumeAvailable && state.canSetVolume
            && std::isfinite(state.volume);
    case MediaKey::mute:
        return state.outputDeviceID && !state.outputDeviceUID.isEmpty() && state.muteAvailable && state.canSetMute;
    case MediaKey::brightnessUp:
    case MediaKey::brightnessDown:
        return state.brightnessAvailable && state.canSetBrightness && std::isfinite(state.brightness);
    }
    return false;
}

// An empty result means that no press is on record, which callers treat like passthrough: only
// handled leads to consuming.
std::optional<HardwareKeyController::PressDisposition> HardwareKeyController::pressDisposition(MediaKey key) const
{
    const auto found = m_presses.constFind(key);
    if (found == m_presses.cend())
        return std::nullopt;
    return found.value();
}

HardwareKeys::Disposition HardwareKeyController::handle(const KeyTapEvent &event)
{
    switch (event.kind) {
    case KeyTapEvent::Kind::disabledByUserInput:
        // Not enabled again from here; the user has to turn replacement off and on.
        removeTap();
        setAvailable(false);
        setStatus(disabledByUserText());
        return Disposition::pass;
    case KeyTapEvent::Kind::disabledByTimeout:
        // Releases may have been missed while the tap was disabled, so the old records no longer
        // hold.
        m_presses.clear();
        // The order matters: checkPermissions can remove the tap, so m_tap is tested after it.
        if (!m_enabled || !checkPermissions() || !m_tap || !m_tap->isValid())
            return Disposition::pass;
        m_tap->setEnabled(true);
        // If the tap is still disabled, this clears availability but leaves the text, so the
        // failure text is set after it.
        updateStatus();
        if (!m_tap->isEnabled())
            setStatus(reenableFailedText());
        return Disposition::pass;
    case KeyTapEvent::Kind::systemDefined:
        break;
    case KeyTapEvent::Kind::other:
        return Disposition::pass;
    }
    if (!m_enabled || !m_tap || event.subtype != 8)
        return Disposition::pass;

    const std::optional<MediaKey> decoded = mediaKey(event.keyCode());
    if (!decoded)
        return Disposition::pass;
    const MediaKey key = *decoded;
    // The record is dropped so that a press handled before the category was turned off does not
    // affect later events.
    if (!categoryEnabled(key)) {
        m_presses.remove(key);
        return Disposition::pass;
    }
    const quint64 word = quint64(event.data1);
    // The mask ignores bit 8, so 0xA00 and 0xB00 both pass, the key-down and the key-up state;
    // 0xC00 does not. Repeat values other than 0 and 1 are refused too. The passthrough entry
    // replaces an earlier handled one, so that the rest of the press also goes to the system.
    if ((word & 0xFE00) != 0xA00 || event.repeatFlag() > 1) {
        m_presses.insert(key, PressDisposition::passthrough);
        return Disposition::pass;
    }
    const bool keyDown = event.keyState() == 0x0A;
    if (event.flags & SystemModifiers) {
        // Recording the press keeps its repeats with the system even if the modifier is let go
        // while the key is still held.
        if (keyDown)
            m_presses.insert(key, PressDisposition::passthrough);
        else
            m_presses.remove(key);
        return Disposition::pass;
    }
    // Permissions can be withdrawn while the tap runs, so they are checked for each key that gets
    // this far. Other events have already left and do not pay for it.
    if (!checkPermissions())
        return Disposition::pass;

    if (!keyDown) {
        const std::optional<PressDisposition> press = pressDisposition(key);
        m_presses.remove(key);
        // A release is consumed only if its press was, since the system would otherwise see half
        // of a key stroke. If the control has gone or an error has appeared meanwhile, the release
        // is passed on.
        const bool consumed = press == PressDisposition::handled && supports(key, m_system.state())
            && !m_system.hardwareError();
        return consumed ? Disposition::consume : Disposition::pass;
    }
    // A repeat without a handled first press belongs to the system, for instance when the key was
    // already down as the tap started.
    if (event.repeatFlag() == 1 && pressDisposition(key) != PressDisposition::handled)
        return Disposition::pass;
    return handleKeyDown(key, event);
}

HardwareKeys::Disposition HardwareKeyController::handleKeyDown(MediaKey key, const KeyTapEvent &event)
{
    const bool brightness = !isVolumeKey(key);
    // The write starts from fresh values; it raises its own HUD when the value moves.
    m_system.read(brightness ? SystemController::Brightness : SystemController::Audio, false);
    // Tested after the read, which may have found another device, a control that is gone or an
    // error. An error of the system service stops all keys here, not only those of the control
    // that failed.
    if (!m_enabled || !m_tap || !supports(key, m_system.state()) || m_system.hardwareError()) {
        m_presses.insert(key, PressDisposition::passthrough);
        updateStatus();
        return Disposition::pass;
    }
    // Holding the mute key toggles once.
    if (key == MediaKey::mute && event.repeatFlag() == 1)
        return Disposition::consume;

    // A copy, not a reference, because the state is compared with this one after the write.
    const SystemState before = m_system.state();
    const double step = (event.flags & KeyTapEvent::ShiftFlag) ? FineStep : Step;
    SystemController::OperationResult result;
    switch (key) {
    case MediaKey::brightnessUp:
    case MediaKey::brightnessDown:
        // supports does not ask for a display ID, so it is checked here; without one the write
        // would have no display to name.
        if (!before.brightnessDisplayID) {
            m_presses.insert(key, PressDisposition::passthrough);
            return Disposition::pass;
        }
        // The device read above goes along with the signed step, so that the write can be refused
        // if the target is no longer the same.
        result = m_system.writeBrightness(std::nullopt, key == MediaKey::brightnessUp ? step : -step,
                                          before.brightnessDisplayID);
        break;
    case MediaKey::soundUp:
    case MediaKey::soundDown:
        if (!before.outputDeviceID) {
            m_presses.insert(key, PressDisposition::passthrough);
            return Disposition::pass;
        }
        result = m_system.writeVolume(std::nullopt, key == MediaKey::soundUp ? step : -step, before.outputDeviceID,
                                      before.outputDeviceUID);
        break;
    case MediaKey::mute:
        if (!before.outputDeviceID) {
            m_presses.insert(key, PressDisposition::passthrough);
            return Disposition::pass;
        }
        // No target value is passed, and holding the key never gets here, so one press makes one
        // write.
        result = m_system.writeMuteControl(before.outputDeviceID, before.outputDeviceUID);
        break;
    }

    if (result.kind == SystemController::OperationResult::Kind::refused) {
        // Nothing was written (the output or display changed meanwhile): the system handles it.
        m_presses.insert(key, PressDisposition::passthrough);
        updateStatus();
        return Disposition::pass;
    }
    // Consumed even if the write failed: it was attempted, and passing the key on could apply it a
    // second time. The error is shown as status instead.
    m_presses.insert(key, PressDisposition::handled);
    const std::optional<QString> error = m_system.hardwareError();
    // Also clears the failure of an earlier press when this one succeeds.
    m_failure = error;
    updateStatus();
    if (!error)
        showHUDIfUnchanged(key, before);
    return Disposition::consume;
}

// Covers the key press that moves nothing, such as volume up at the maximum, where the write
// raises no HUD of its own. If the value moved or the device changed, nothing is shown here, which
// avoids a second HUD.
void HardwareKeyController::showHUDIfUnchanged(MediaKey key, const SystemState &before)
{
    if (!m_system.onHUD)
        return;
    const SystemState &after = m_system.state();
    const QDateTime now = m_system.clock().now();
    if (!isVolumeKey(key)) {
        // The tolerance is far below the fine step of 0.015625, so a real step is not taken for no
        // change.
        if (after.brightnessDisplayID == before.brightnessDisplayID
            && std::abs(after.brightness - before.brightness) <= 0.002)
            m_system.onHUD(SystemHUDRules::brightnessHUD(after, now));
        return;
    }
    // Mute is compared as well, because toggling it can leave the volume number as it was.
    if (after.outputDeviceID == before.outputDeviceID && after.outputDeviceUID == before.outputDeviceUID
        && std::abs(after.volume - before.volume) <= 0.001 && after.isMuted == before.isMuted)
        m_system.onHUD(SystemHUDRules::volumeHUD(after, now));
}

void HardwareKeyController::updateStatus() { updateStatus(m_system.state(), m_system.hardwareError()); }

void HardwareKeyController::updateStatus(const SystemState &state, const std::optional<QString> &error)
{
    // Keeps the current text, since the path that lost the tap has already stated the reason.
    if (!m_enabled || !tapIsActive()) {
        setAvailable(false);
        return;
    }
    QStringList served;
    // One direction stands for both, as supports treats up and down alike.
    if (supports(MediaKey::soundUp, state))
        served.append(QStringLiteral("volume"));
    if (supports(MediaKey::mute, state))
        served.append(QStringLiteral("mute"));
    if (supports(MediaKey::brightnessUp, state))
        served.append(QStringLiteral("brightness"));
    // Depends on the current error and not on m_failure, so a remembered failure can still be
    // shown while the keys are served again.
    setAvailable(!served.isEmpty() && !error);

    // Goes from the most specific reason to the most general. With volume and mute usable, the
    // text reads "active for volume, mute"; an empty list reaches the last branch, where a missing
    // host status counts as offering private integrations.
    if (m_failure)
        setStatus(*m_failure);
    else if (error)
        setStatus(systemErrorText());
    else if (!m_volumeEnabled && !m_brightnessEnabled)
        setStatus(bothCategoriesOffText());
    else if (!served.isEmpty())
        setStatus(
            QStringLiteral("System HUD replacement is active for ") + served.join(QStringLiteral(", "))
            + QStringLiteral(". Other hardware keys and unsupported controls keep the desktop's usual behaviour."));
    else
        setStatus(nothingServedText(!m_platform.hostStatus || m_platform.hostStatus->hasPrivateIntegrations()));
}

void HardwareKeyController::setStatus(const QString &status)
{
    publishIfChanged(this, m_status, status, &HardwareKeyController::statusChanged);
}

void HardwareKeyController::setAvailable(bool available)
{
    publishIfChanged(this, m_available, available, &HardwareKeyController::availableChanged);
}
