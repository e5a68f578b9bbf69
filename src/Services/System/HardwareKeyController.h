#pragma once

#include "Platform/HardwareKeys.h"
#include "Platform/Platform.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <memory>
#include <optional>

class SystemController;
struct SystemState;

// Replaces the system's volume and brightness indicators: a key tap sees the media keys before
// the system does, applies them through the system controller and consumes them, so the panel's
// HUD shows instead. Keys it cannot or may not serve pass through unchanged.
class HardwareKeyController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HardwareKeyController)
public:
    // The special keys it serves, by their key codes.
    enum class MediaKey : int { soundUp = 0, soundDown = 1, brightnessUp = 2, brightnessDown = 3, mute = 7 };
    // How the current press of a key was treated: served and consumed, or left to the system.
    enum class PressDisposition { handled, passthrough };

    static std::optional<MediaKey> mediaKey(int keyCode);

    // Bound to `system` for reads, writes and HUDs; `system` and the services in `platform`
    // must outlive the controller.
    HardwareKeyController(SystemController &system, const Platform &platform, QObject *parent = nullptr);
    ~HardwareKeyController() override;

    QString status() const { return m_status; }
    // The tap is active, serves at least one control and the system reports no hardware error.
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
    // The settings window's grant action: asks for the missing access, then starts.
    void requestAccessAndStart();
    bool isEnabled() const { return m_enabled; }
    bool hasTap() const { return bool(m_tap); }

    // The key may be served with this snapshot: its group is on and its control readable and
    // writable on a known output or display.
    bool supports(MediaKey key, const SystemState &state) const;
    // How the current press of a key was treated; none when no press is recorded.
    std::optional<PressDisposition> pressDisposition(MediaKey key) const;

    // Why replacement cannot work on this session whatever the user grants; none when it can.
    std::optional<QString> unavailableOnSession() const;

    static QString offText();
    static QString unavailableOnSessionText(const QString &reason);
    static QString accessibilityRequiredText();
    static QString inputMonitoringRequiredText();

Q_SIGNALS:
    void objectWillChange();
    void statusChanged(const QString &status);
    void availableChanged(bool available);

private:
    // Pass (return the event) or consume it.
    HardwareKeys::Disposition handle(const KeyTapEvent &event);
    HardwareKeys::Disposition handleKeyDown(MediaKey key, const KeyTapEvent &event);
    void updateStatus();
    void updateStatus(const SystemState &state, const std::optional<QString> &error);
    void showHUDIfUnchanged(MediaKey key, const SystemState &before);
    void removeTap();
    bool tapIsActive() const;
    // Both permissions are there; otherwise the tap goes and the status names the missing one.
    bool checkPermissions();
    bool categoryEnabled(MediaKey key) const;

    void setStatus(const QString &status);
    void setAvailable(bool available);

    SystemController &m_system;
    Platform m_platform;
    QString m_status = offText();
    bool m_available = false;
    bool m_volumeEnabled = true;
    bool m_brightnessEnabled = true;
    bool m_enabled = false;
    std::unique_ptr<ActiveKeyTap> m_tap;
    QMap<MediaKey, PressDisposition> m_presses;
    std::optional<QString> m_failure;
};
