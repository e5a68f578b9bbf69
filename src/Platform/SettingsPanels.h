#pragma once

#include <QtCore/QString>

#include <optional>

// The desktop's own settings application, opened at the panel behind one of the permission rows.
// A panel nothing on this host can open is not offered: its button is not shown.
class SettingsPanels
{
public:
    enum class Panel { calendars, accessibility, automation, notifications };

    SettingsPanels() = default;
    virtual ~SettingsPanels() = default;
    SettingsPanels(const SettingsPanels &) = delete;
    SettingsPanels &operator=(const SettingsPanels &) = delete;

    // The title of the button that opens the panel ("Notification Settings…"); none when nothing
    // on this host opens it.
    virtual std::optional<QString> title(Panel panel) const = 0;
    // Opens the panel; false when it is not offered or its program could not be started.
    virtual bool open(Panel panel) = 0;
};
