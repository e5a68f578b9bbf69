/*
 * Finds one display whose brightness can be read, records it in the system snapshot and sets its
 * level on request. A read ranks the active displays and settles on the first that returns a
 * finite level; a write aims at that same display, after a fresh read through the host. Nothing
 * can be read until load has supplied the display library, and unload drops both library and
 * target. Errors go to the host, while limits of the hardware or the settings are explained as
 * capability messages in the snapshot. The key tap carries no level: a brightness key merely asks
 * the host for a delayed read.
 */
#include "Services/System/SystemBrightness.h"

#include "Platform/DisplayBrightness.h"
#include "Platform/Displays.h"
#include "Services/System/SystemAudioEvidence.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString BrightnessArea = QStringLiteral("brightness");
// Reading and writing report under separate keys, so a successful read does not clear the error of
// a refused or failed write.
const QString BrightnessReadKey = QStringLiteral("brightnessRead");
const QString BrightnessControlKey = QStringLiteral("brightnessControl");

} // namespace

SystemBrightness::SystemBrightness(DisplayBrightness *brightness, Displays *displays, Scheduler &scheduler,
                                   SystemAudioEvidence &evidence, SystemReadHost &host, QObject *parent)
    : QObject(parent),
      m_brightness(brightness),
      m_displays(displays),
      m_scheduler(scheduler),
      m_evidence(evidence),
      m_host(host)
{
}

SystemBrightness::~SystemBrightness() = default;

void SystemBrightness::load(bool privateAPIs)
{
    // Without the private integrations this also drops a library held from before.
    m_displayServices = privateAPIs && m_brightness ? m_brightness->load() : nullptr;
}

void SystemBrightness::unload()
{
    // The two go together: write refuses when either is absent, so nothing is set until a later
    // load and read.
    m_displayServices.reset();
    m_brightnessDisplay.reset();
}

void SystemBrightness::removeKeyTap() { m_keyTap.reset(); }

void SystemBrightness::read(SystemState &next, bool privateAPIs)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("brightness"));
    // The availability fields and the target are cleared first, so each early return below leaves
    // brightness unavailable and write without a display. The level in next.brightness is not
    // reset and keeps its last value.
    next.brightnessAvailable = false;
    next.canSetBrightness = false;
    next.brightnessDisplayID.reset();
    m_brightnessDisplay.reset();
    if (!privateAPIs) {
        next.capabilityMessages.insert(BrightnessArea,
                                       QStringLiteral("Brightness control requires the private integrations setting."));
        return;
    }
    if (!m_displayServices) {
        next.capabilityMessages.insert(BrightnessArea,
                                       QStringLiteral("Display brightness control is unavailable on this system."));
        return;
    }
    QList<quint32> displays;
    // A nonzero status means the list could not be obtained. That is reported as an error, unlike
    // an empty list, which falls through to the capability message at the end.
    if (!m_brightness || m_brightness->activeDisplays(&displays) != 0) {
        m_host.setError(BrightnessReadKey, QStringLiteral("CoreGraphics could not list active displays."));
        return;
    }

    // Without m_displays no screen counts as built-in, and the order below comes down to the
    // display numbers.
    const QList<DisplayDescription> screens = m_displays ? m_displays->screens() : QList<DisplayDescription>();
    const quint32 mainDisplay = m_displays ? m_displays->mainDisplayId() : 0;
    const auto isBuiltIn = [&screens](quint32 id) {
        return std::any_of(screens.cbegin(), screens.cend(),
                           [id](const DisplayDescription &screen) { return screen.id == id && screen.isBuiltIn; });
    };
    // Built-in displays first, then the main display, then the others; by number within each.
    const auto rank = [&](quint32 id) { return isBuiltIn(id) ? 0 : id == mainDisplay ? 1 : 2; };
    // With displays 5, 3 and 7, where 7 is built-in and 5 is the main display, the ranks are 1, 2
    // and 0, giving the order 7, 5, 3. The number breaks ties, so the choice does not depend on
    // the order in which the system lists them.
    std::sort(displays.begin(), displays.end(),
              [&rank](quint32 a, quint32 b) { return rank(a) != rank(b) ? rank(a) < rank(b) : a < b; });

    for (quint32 display : std::as_const(displays)) {
        float level = 0;
        // A display that fails or returns a non-finite level is passed over and the next in rank
        // is tried.
        if (m_displayServices->getBrightness(display, &level) != 0 || !std::isfinite(level))
            continue;
        m_brightnessDisplay = display;
        next.brightnessDisplayID = display;
        next.brightness = std::clamp(double(level), 0.0, 1.0);
        next.brightnessAvailable = true;
        // The order of the tests matters: canChangeBrightness is called only once its symbol is
        // known to exist.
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
        m_host.setError(BrightnessReadKey, std::nullopt);
        return;
    }
    // Reaching this point means no display answered. That is treated as a limit of the hardware,
    // so the read error is cleared and a capability message explains it.
    next.brightnessDisplayName.clear();
    next.capabilityMessages.insert(
        BrightnessArea,
        QStringLiteral("No active display supports brightness control. External DDC displays are not supported."));
    m_host.setError(BrightnessReadKey, std::nullopt);
}

SystemBrightness::OperationResult SystemBrightness::write(std::optional<double> absolute, double delta,
                                                          std::optional<quint32> expectedDisplayID, bool privateAPIs)
{
    if (!m_host.isRunning() || !privateAPIs) {
        const QString message = QStringLiteral("Brightness control requires private integrations.");
        m_host.setError(BrightnessControlKey, message);
        return OperationResult::refused(message);
    }
    // Refreshes the target, its level and whether it can be set, so a delta is added to the
    // present level and not to an old one. HUDs are off because nothing has been written yet.
    m_host.read(SystemReadHost::Brightness, false);
    // A caller that names a display is refused when the fresh read settled on another one, or on
    // none. This refusal is returned without setting the control error.
    if (expectedDisplayID && m_host.state().brightnessDisplayID != expectedDisplayID)
        return OperationResult::refused(QStringLiteral("Brightness target changed. No write was submitted."));
    // An absolute value wins over the delta. At level 0.95 a delta of 0.1 gives 1.05, which is
    // clamped to 1.0 further down; a NaN or infinite target is refused before that.
    const double target = absolute ? *absolute : m_host.state().brightness + delta;
    if (!std::isfinite(target) || !m_brightnessDisplay || !m_displayServices || !m_host.state().canSetBrightness) {
        const QString message = QStringLiteral(
            "No active display exposes brightness control. External DDC displays are not supported.");
        m_host.setError(BrightnessControlKey, message);
        return OperationResult::refused(message);
    }
    m_evidence.countHardwareWrite();
    const quint32 display = *m_brightnessDisplay;
    const float level = float(std::clamp(target, 0.0, 1.0));
    // Stays -1 if the display no longer accepts changes at this second check, so the call ends as
    // failed instead of passing for a success.
    int status = -1;
    if (m_displayServices->hasSetBrightness() && m_displayServices->hasCanChangeBrightness()
        && m_displayServices->canChangeBrightness(display))
        status = m_displayServices->setBrightness(display, level);
    std::optional<QString> message;
    if (status != 0)
        message = QStringLiteral("The display could not set brightness (%1).").arg(status);
    // An empty message clears the control error left by an earlier write.
    m_host.setError(BrightnessControlKey, message);
    m_host.read(SystemReadHost::Brightness, true);
    // The display settles a moment later; read it again then.
    m_host.scheduleRead(SystemReadHost::Brightness, 150ms);
    return message ? OperationResult::failed(*message) : OperationResult::succeeded();
}

bool SystemBrightness::installKeyTapIfAuthorized()
{
    if (!m_brightness || !m_brightness->preflightListenEventAccess())
        return false;
    // The tap's callback and the tasks it posts may run after this object is gone, so they hold a
    // guarded pointer and test it each time.
    const QPointer<SystemBrightness> self(this);
    std::unique_ptr<KeyEventTap> tap = m_brightness->createListenOnlyTap([self](const KeyTapEvent &event) {
        if (!self)
            return;
        if (event.kind == KeyTapEvent::Kind::disabledByTimeout
            || event.kind == KeyTapEvent::Kind::disabledByUserInput) {
            // The system switched the tap off; switch it back on.
            self->m_scheduler.post([self] {
                // Tested again because removeKeyTap may have run between the post and this task.
                if (self && self->m_keyTap)
                    self->m_keyTap->setEnabled(true);
            });
            return;
        }
        const int keyCode = event.keyCode();
        const int keyState = event.keyState();
        if (event.kind == KeyTapEvent::Kind::systemDefined && event.subtype == 8 && (keyCode == 2 || keyCode == 3)
            && keyState == 0x0A)
            self->m_scheduler.post([self] {
                if (self)
                    self->m_host.scheduleRead(SystemReadHost::Brightness, 80ms);
            });
    });
    // A tap that cannot join the event loop is released here rather than kept alive unused.
    if (!tap || !tap->attachToMainLoop())
        return false;
    // Stored only after it has joined the event loop, so hasKeyTap stays false after a failed
    // attempt and a later one can be made.
    m_keyTap = std::move(tap);
    m_keyTap->setEnabled(true);
    return true;
}
