#pragma once

#include "Platform/HardwareKeys.h"

#include <QtCore/QList>

#include <vector>

class SimulatedAccessibility;
class SimulatedAudioHardware;
class SimulatedDisplayBrightness;
class SimulationScenario;

// The session's key events with the Accessibility and Input Monitoring permissions. A key press
// goes to the enabled active taps, newest first; when none consumes it, the listen-only taps
// see it and the simulated system applies it itself (a 1/16 step of the default output's
// volume or of the first display with a level, or a mute toggle) and shows its own indicator,
// which is counted. Input Monitoring is the brightness service's flag: one permission serves
// both kinds of tap.
class SimulatedHardwareKeys final : public HardwareKeys
{
public:
    struct State
    {
        // What the user answers when asked (no: the request is left pending).
        bool grantsInputMonitoringOnRequest = false;
        bool tapCreates = true;
        bool tapAttaches = true;
        bool tapEnables = true;
        // The session keeps its keys from every program (a Wayland session), for this reason.
        std::optional<QString> sessionKeepsKeys;

        bool operator==(const State &) const = default;
    };

    // `audio`, `brightness` and `accessibility` must outlive this.
    SimulatedHardwareKeys(SimulatedAudioHardware &audio, SimulatedDisplayBrightness &brightness,
                          const SimulatedAccessibility &accessibility);
    ~SimulatedHardwareKeys() override;

    std::optional<QString> unavailableReason() const override { return m_state.sessionKeepsKeys; }
    bool preflightListenEventAccess() const override;
    bool requestListenEventAccess() override;
    std::unique_ptr<ActiveKeyTap> createActiveTap(Handler handler) override;

    const State &state() const { return m_state; }
    void setState(const State &state) { m_state = state; }
    void setInputMonitoring(bool granted);

    // Delivers one event as the session would; true when an active tap consumed it.
    bool deliver(const KeyTapEvent &event);
    // A key-down (and, with `release`, its key-up); true when the key-down was consumed.
    bool press(int keyCode, quint64 flags = 0, bool release = true);
    // The system switches the active taps off and tells them why.
    void disableTaps(KeyTapEvent::Kind reason);

    // The last 256 key events the system handled itself (its own indicator showed for each
    // key-down that changed something).
    const QList<KeyTapEvent> &systemHandled() const { return m_systemHandled; }
    int systemIndicators() const { return m_systemIndicators; }
    int inputMonitoringRequests() const { return m_inputMonitoringRequests; }
    int liveTaps() const { return int(m_taps.size()); }

    // Registers the "keys" member (see docs/simulation.md).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    class Tap;
    friend class Tap;

    void applyAsSystem(const KeyTapEvent &event);

    SimulatedAudioHardware &m_audio;
    SimulatedDisplayBrightness &m_brightness;
    const SimulatedAccessibility &m_accessibility;
    State m_state;
    std::vector<Tap *> m_taps;
    QList<KeyTapEvent> m_systemHandled;
    int m_systemIndicators = 0;
    int m_inputMonitoringRequests = 0;
};
