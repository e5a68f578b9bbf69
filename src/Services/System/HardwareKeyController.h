#pragma once

#include "Platform/Platform.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class SystemController;

// Replaces the system's volume and brightness indicators: a key tap sees the media keys before
// the system does, applies them through the system controller and consumes them, so the panel's
// HUD shows instead. Keys it cannot or may not serve pass through unchanged.
class HardwareKeyController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HardwareKeyController)
public:
    // Bound to `system` for reads, writes and HUDs; `system` and the services in `platform`
    // must outlive the controller.
    HardwareKeyController(SystemController &system, const Platform &platform, QObject *parent = nullptr);
    ~HardwareKeyController() override;

    QString status() const { return m_status; }
    // The tap is active and serves at least one control.
    bool available() const { return m_available; }

    // Whether the volume and mute keys, and the brightness keys, may be served. Plain values:
    // the owner calls categoryChanged() after changing one.
    bool volumeEnabled() const { return m_volumeEnabled; }
    void setVolumeEnabled(bool enabled) { m_volumeEnabled = enabled; }
    bool brightnessEnabled() const { return m_brightnessEnabled; }
    void setBrightnessEnabled(bool enabled) { m_brightnessEnabled = enabled; }
    // Forgets pending presses of that key group (true: volume, false: brightness), clears the
    // failure and refreshes the status.
    void categoryChanged(bool volume);

    // True: switches replacement on when Accessibility and Input Monitoring access allow it.
    // False: the same as stop().
    void start(bool enabled);
    // Removes the tap and reports replacement off.
    void stop();
    bool isEnabled() const { return m_enabled; }

    static QString offText();
    static QString accessibilityRequiredText();

Q_SIGNALS:
    void objectWillChange();
    void statusChanged(const QString &status);
    void availableChanged(bool available);

private:
    void setStatus(const QString &status);
    void setAvailable(bool available);

    SystemController &m_system;
    Platform m_platform;
    QString m_status = offText();
    bool m_available = false;
    bool m_volumeEnabled = true;
    bool m_brightnessEnabled = true;
    bool m_enabled = false;
    std::optional<QString> m_failure;
};
