/*
 * Keeps at most one HUD on screen, with the time at which it goes. Showing one checks its
 * preference, replaces the HUD before it, publishes, and schedules a wake that takes it down;
 * clearing or a changed preference can end it sooner. A preview is first checked against the
 * session, then built from the current system readings and sent along the same path as a real HUD.
 * The wake does not know which HUD it was set for, so it has to be cancelled whenever the HUD is
 * replaced or cleared.
 */
#include "Store/HUDPresentation.h"

#include "Base/Clock.h"
#include "Base/Published.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Platform/HapticFeedback.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"

#include <algorithm>

HUDPresentation::HUDPresentation(const PanelInputs &panel, const Clock &clock, const UptimeDeadlines &deadlines,
                                 HapticFeedback *haptics, MediaPeek &peek, QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_clock(clock),
      m_deadlines(deadlines),
      m_haptics(haptics),
      m_peek(peek)
{
}

QString HUDPresentation::calendarOrigin() { return QStringLiteral("calendar"); }

QString HUDPresentation::mirrorOrigin() { return QStringLiteral("systemMirror"); }

QString HUDPresentation::previewOrigin() { return QStringLiteral("preview"); }

QString HUDPresentation::previewUnavailableText()
{
    return QStringLiteral("Overlays are unavailable in this session.");
}

QString HUDPresentation::previewCollapseText()
{
    return QStringLiteral("Collapse the panel before previewing an overlay.");
}

QString HUDPresentation::previewDisabledText() { return QStringLiteral("Enable this overlay before previewing it."); }

bool HUDPresentation::isEnabled(const HUD &hud) const
{
    const Preferences &preferences = m_panel.preferences();
    // Comes on top of the check by kind: a notification HUD with the calendar origin needs both
    // enableCalendar and enableNotifications.
    if (hud.origin == calendarOrigin() && !preferences.enableCalendar)
        return false;
    switch (hud.kind) {
    case HUDKind::volume:
        return preferences.enableVolumeHUD;
    case HUDKind::brightness:
        return preferences.enableBrightnessHUD;
    case HUDKind::battery:
        return preferences.enableBattery;
    case HUDKind::bluetooth:
        return preferences.enableBluetooth;
    case HUDKind::focus:
        return preferences.enableFocus;
    case HUDKind::notification:
        return preferences.enableNotifications;
    case HUDKind::lock:
        // The lock indicator follows the lock-screen widgets.
        return preferences.showOnLockScreen;
    }
    // Reached only by a value outside the kinds listed. The switch has no default, so compilers
    // can warn when a new kind is left out.
    return false;
}

void HUDPresentation::show(const HUD &hud)
{
    if (!isEnabled(hud))
        return;
    // The presence feed merely hides the peek under a HUD, so a peek left running could show again
    // once the HUD goes.
    m_peek.dismiss();
    // An older wake left pending would remove the new HUD too early. With two-second HUDs shown at
    // 0 and 1.5 seconds, the second would go at 2 instead of 3.5.
    m_dismissal.cancel();
    // A new HUD always announces itself, even when equal to the one on screen: its time restarts.
    publishAlways(this, m_hud, std::optional<HUD>(hud), &HUDPresentation::hudChanged);

    const Preferences &preferences = m_panel.preferences();
    const Instant deadline = m_deadlines.now() + UptimeDeadlines::seconds(preferences.duration(hud.kind));
    // Kept beside the wake because the remaining time is worked out from it.
    m_deadline = deadline;
    // Previews give no haptic feedback even when the preference is on, and the haptics pointer may
    // be null.
    if (hud.origin != previewOrigin() && preferences.enableHaptics && m_haptics)
        m_haptics->perform(HapticPattern::alignment);

    // Publishes only if a HUD is still there, so an already empty one raises no signal.
    m_dismissal = m_deadlines.wakeAt(deadline, [this] {
        publishIfChanged(this, m_hud, std::optional<HUD>(), &HUDPresentation::hudChanged);
        m_deadline.reset();
    });
}

void HUDPresentation::clear()
{
    // Without this the pending wake could take down a HUD shown later.
    m_dismissal.cancel();
    publishIfChanged(this, m_hud, std::optional<HUD>(), &HUDPresentation::hudChanged);
}

void HUDPresentation::applyPreferences()
{
    // Takes the HUD down at once when its own preference was switched off. One that is still
    // enabled keeps its deadline, even if the duration for its kind has changed.
    if (m_hud && !isEnabled(*m_hud))
        clear();
}

// Stops the timed removal only: the HUD and its deadline stay, so the remaining time runs down to
// 0 and the HUD is left up until it is cleared or replaced.
void HUDPresentation::cancelDeadline() { m_dismissal.cancel(); }

std::optional<double> HUDPresentation::remaining() const
{
    // Both are tested because clearing empties the HUD but leaves the old deadline set, so a
    // deadline alone does not mean that something shows.
    if (!m_hud || !m_deadline)
        return std::nullopt;
    const double remaining = UptimeDeadlines::toSeconds(*m_deadline - m_deadlines.now());
    // The wake can come late or be cancelled: with the deadline at 10 and the clock at 10.4, the
    // result is 0 and not -0.4.
    return remaining >= 0 ? remaining : 0.0;
}

std::optional<QString> HUDPresentation::preview(HUDKind kind)
{
    const SystemState &system = m_panel.systemState();
    // The first check that fails supplies the text to show the user; no text means that the
    // preview is on screen.
    if (!m_panel.isStarted() || !m_panel.isActiveAndUnlocked())
        return previewUnavailableText();
    if (m_panel.isExpanded())
        return previewCollapseText();

    // The preference check reads only the kind and the origin, so these two fields are enough. It
    // runs here because show drops a disabled HUD without a word, and the caller needs a reason.
    HUD provisional;
    provisional.kind = kind;
    provisional.origin = previewOrigin();
    if (!isEnabled(provisional))
        return previewDisabledText();

    show(previewSample(kind, system, m_clock.now()));
    return std::nullopt;
}

HUD HUDPresentation::previewSample(HUDKind kind, const SystemState &reading, const QDateTime &createdAt)
{
    HUD sample;
    sample.kind = kind;
    sample.createdAt = createdAt;
    sample.origin = previewOrigin();

    // Where a kind has a level, the value is set only if its reading is available, so no number
    // without a reading behind it is passed on; the subtitle says so instead.
    const QString unavailable = QStringLiteral("Preview · reading unavailable");
    switch (kind) {
    case HUDKind::volume:
        sample.title = QStringLiteral("Volume preview");
        // Muting changes the symbol alone; the subtitle and the level still follow the volume
        // reading.
        sample.symbol = reading.isMuted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill");
        sample.subtitle = reading.volumeAvailable ? QStringLiteral("Preview · current output") : unavailable;
        if (reading.volumeAvailable)
            sample.value = reading.volume;
        break;
    case HUDKind::brightness:
        sample.title = QStringLiteral("Display brightness preview");
        sample.symbol = QStringLiteral("sun.max.fill");
        sample.subtitle = reading.brightnessAvailable ? QStringLiteral("Preview · current display") : unavailable;
        if (reading.brightnessAvailable)
            sample.value = reading.brightness;
        break;
    case HUDKind::battery: {
        sample.title = QStringLiteral("Battery & charging preview");
        sample.symbol = reading.isCharging ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.100percent");
        // Needs the same two flags as batteryShown in the compact presence. The percentage then
        // becomes a fraction: 83 gives 0.83, and 104 is held at 1.0. Dividing by 100.0 avoids
        // integer division, which would turn 83 into 0.
        const bool readable = reading.batteryAvailable && reading.hasBattery;
        sample.subtitle = readable ? QStringLiteral("Preview · current charge")
                                   : QStringLiteral("Preview · no battery reading");
        // A reading outside 0 to 100 percent must not draw a level beyond its track.
        if (readable)
            sample.value = std::clamp(reading.batteryPercent / 100.0, 0.0, 1.0);
        break;
    }
    case HUDKind::bluetooth:
        sample.title = QStringLiteral("Bluetooth & audio devices preview");
        sample.symbol = QStringLiteral("headphones");
        // The count is the length of the device list, so three devices read "Preview · 3
        // connected", and an empty list reads 0 rather than unavailable.
        sample.subtitle = reading.bluetoothAvailable ? QStringLiteral("Preview · ")
                + QString::number(reading.bluetoothDevices.size()) + QStringLiteral(" connected")
                                                     : unavailable;
        break;
    case HUDKind::focus:
        sample.title = QStringLiteral("Do Not Disturb preview");
        sample.symbol = QStringLiteral("moon.fill");
        // Availability is tested first, so the on or off flag is ignored when there is no reading.
        sample.subtitle = !reading.focusAvailable ? unavailable
            : reading.focusEnabled                ? QStringLiteral("Preview · on")
                                                  : QStringLiteral("Preview · off");
        break;
    case HUDKind::notification:
        sample.title = QStringLiteral("Notifications preview");
        sample.symbol = QStringLiteral("bell.fill");
        sample.subtitle = QStringLiteral("Preview only · no system notification");
        break;
    case HUDKind::lock:
        // Previews are refused while locked, so the sample always describes an unlocked session.
        sample.title = QStringLiteral("Session preview");
        sample.symbol = QStringLiteral("lock.open.fill");
        sample.subtitle = reading.lockStateKnown ? QStringLiteral("Preview · unlocked session")
                                                 : QStringLiteral("Preview · session reading unavailable");
        break;
    }
    return sample;
}
