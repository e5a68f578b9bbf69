#pragma once

#include "Store/CompactPresence.h"

#include <QtCore/QRectF>

#include <optional>

struct Preferences;

// The widget size and position a lock-screen panel asks for.
struct LockScreenLayout
{
    double width = 460;
    double height = 250;
    // The widget's vertical centre as a fraction of the screen height, measured from the bottom.
    double verticalCenterFraction = 0.55;

    bool operator==(const LockScreenLayout &) const = default;
};

// When lock-screen widgets show, and where on a screen the widget goes. Pure rules, no state.
class LockScreenRules final
{
public:
    LockScreenRules() = delete;

    // What the controller knows of the session and the displays.
    struct Presence
    {
        bool started = false;
        // The controller's last word on the session, and the session as read now.
        bool sessionActive = false;
        bool currentSessionActive = false;
        bool screensAsleep = false;
        // The desktop lets windows show over its lock screen.
        bool windowsAboveLockScreen = false;
    };

    // Widgets show only on a desktop that lets windows show over its lock screen, while started, in the active console session with the displays awake, with the private interfaces and the
    // lock-screen switch on, the screen known to be locked, and at least one section switched on.
    static bool showsWidgets(const Presence &presence, const Preferences &preferences,
                             const CompactPresence::System &system);
    static bool showsWidgets(const Presence &presence, const Preferences &preferences, const SystemState &state)
    {
        return showsWidgets(presence, preferences, CompactPresence::System::of(state));
    }

    // Media, calendar, weather, battery, Focus or Bluetooth is on.
    static bool hasSectionContent(const Preferences &preferences);

    // The widget's frame on a screen, or none when the screen has no room for it. Both
    // rectangles are in panel coordinates (y grows upwards, so the screen's bottom is its
    // minimum y). The widget stays inside a band that keeps clear of the clock above and the
    // login field below; its edges are aligned to the screen's device pixels.
    static std::optional<QRectF> widgetFrame(const LockScreenLayout &layout, const QRectF &screenFrame,
                                             double backingScaleFactor);

    static constexpr double MinimumWidth = 320;
    static constexpr double MaximumWidth = 560;
    static constexpr double MinimumHeight = 180;
    static constexpr double MaximumHeight = 280;
};
