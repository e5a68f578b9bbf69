#pragma once

class SettingsSection;
class UpdatesPanel;

// The update settings: two switches, "Check for Updates…" and the updater's status line, as four
// rows of the form section that places them. The switches show what the update framework reports
// back, never what was asked, so a change the framework does not take shows the old value again.
// Where the system's package manager updates the program, the status line stands alone.
class UpdaterSettings final
{
public:
    UpdaterSettings() = delete;

    static void addTo(SettingsSection &section, UpdatesPanel &updates);
};
