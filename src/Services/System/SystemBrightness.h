#pragma once

#include "Models/SystemState.h"
#include "Services/System/SystemReadHost.h"

#include <QtCore/QObject>

#include <memory>
#include <optional>

class DisplayBrightness;
class DisplayBrightnessLibrary;
class Displays;
class KeyEventTap;
class SystemAudioEvidence;

// The brightness part of the system snapshot: the display whose brightness reads (built-in
// first), the guarded brightness write, and the listen-only key tap that re-reads after a
// brightness key. Only with the private integrations allowed.
class SystemBrightness final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemBrightness)
public:
    using OperationResult = SystemOperationResult;

    // `brightness` and `displays` may be null; they, `scheduler`, `evidence` and `host` must
    // outlive the reader.
    SystemBrightness(DisplayBrightness *brightness, Displays *displays, Scheduler &scheduler,
                     SystemAudioEvidence &evidence, SystemReadHost &host, QObject *parent = nullptr);
    ~SystemBrightness() override;

    // Loads the brightness symbols for a run with `privateAPIs`, or none without them.
    void load(bool privateAPIs);
    // Forgets the symbols and the display read.
    void unload();
    // Whether the symbols were loaded, so brightness can be read at all.
    bool isLoaded() const { return m_displayServices != nullptr; }

    void read(SystemState &next, bool privateAPIs);
    // See SystemController::writeBrightness.
    OperationResult write(std::optional<double> absolute, double delta, std::optional<quint32> expectedDisplayID,
                          bool privateAPIs);

    // Starts the key tap when Input Monitoring is granted; true when a tap now listens.
    bool installKeyTapIfAuthorized();
    bool hasKeyTap() const { return m_keyTap != nullptr; }
    void removeKeyTap();

private:
    DisplayBrightness *m_brightness;
    Displays *m_displays;
    Scheduler &m_scheduler;
    SystemAudioEvidence &m_evidence;
    SystemReadHost &m_host;
    std::unique_ptr<DisplayBrightnessLibrary> m_displayServices;
    std::optional<quint32> m_brightnessDisplay;
    std::unique_ptr<KeyEventTap> m_keyTap;
};
