#pragma once

#include "Platform/LaunchAtLogin.h"

// Launch at login as an XDG autostart entry: "<id>.desktop" in the autostart folder of the user's
// configuration folder, which every XDG desktop starts at login. An entry the user switched off
// there (Hidden, or GNOME's X-GNOME-Autostart-enabled=false) counts as not registered.
class AutostartLoginItem final : public LaunchAtLogin
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutostartLoginItem)
public:
    // `configHome` is XDG_CONFIG_HOME (or ~/.config); `desktopID` names the entry; `executable` is
    // what the entry starts.
    AutostartLoginItem(QString configHome, QString desktopID, QString executable, QObject *parent = nullptr);

    QString entryPath() const;
    LoginItemStatus status() const override;
    std::optional<CodedError> registerLoginItem() override;
    std::optional<CodedError> unregisterLoginItem() override;

private:
    QString m_configHome;
    QString m_desktopID;
    QString m_executable;
};
