#pragma once

#include "Platform/DisplayBrightness.h"

#include <QtCore/QMap>

#include <functional>
#include <optional>
#include <vector>

class Displays;
class SimulationScenario;

// In-memory display brightness over the simulated display list: the built-in displays start at
// 75 %, other displays report no level (as external monitors without a backlight interface).
// Levels change only by writes or the scenario; nothing announces them, as on the real system.
class SimulatedDisplayBrightness final : public DisplayBrightness
{
public:
    enum class Interface { full, readOnly, missing };

    struct State
    {
        Interface interface = Interface::full;
        // Levels by display number (none: no level); a display without an entry reports the
        // built-in default when built in, else no level.
        QMap<quint32, std::optional<double>> levels;
        QMap<quint32, bool> canChange; // missing: true
        int listStatus = 0;            // non-zero: listing the displays fails
        int writeStatus = 0;           // non-zero: every level write fails with it
        bool inputMonitoring = false;
        bool tapAttaches = true; // false: a tap cannot join the event loop

        bool operator==(const State &) const = default;
    };
    static constexpr double BuiltInLevel = 0.75;

    // `displays` lists the active displays and must outlive this.
    explicit SimulatedDisplayBrightness(const Displays &displays);
    ~SimulatedDisplayBrightness() override;

    std::unique_ptr<DisplayBrightnessLibrary> load() override;
    int activeDisplays(QList<quint32> *displays) const override;
    bool preflightListenEventAccess() const override { return m_state.inputMonitoring; }
    std::unique_ptr<KeyEventTap> createListenOnlyTap(std::function<void(const KeyTapEvent &)> handler) override;

    const State &state() const { return m_state; }
    void setState(const State &state) { m_state = state; }
    // The level a display reports now; none for no level.
    std::optional<double> level(quint32 display) const;

    // Taps that exist now (attached or not).
    int liveTaps() const { return int(m_taps.size()); }
    // A brightness key press as the enabled taps see it.
    void pressBrightnessKey(bool up, bool keyDown = true);
    // The system switched the taps off (as after a slow handler).
    void disableTapsByTimeout();
    // Hands one event to the listen-only taps.
    void deliver(const KeyTapEvent &event);

    // Registers the "brightness" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    class Library;
    class Tap;
    friend class Library;
    friend class Tap;

    const Displays &m_displays;
    State m_state;
    std::vector<Tap *> m_taps;
};
