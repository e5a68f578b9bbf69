#pragma once

#include "Store/UpdatesPanel.h"

class Updater;

// The update settings of the running application: its updater's flags and requests. One per
// updater, a child of it, so every settings view shares it and it goes with the updater.
class StoreUpdatesPanel final : public UpdatesPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreUpdatesPanel)
public:
    // The updater's panel, made on first use.
    static StoreUpdatesPanel &of(Updater &updater);

    bool offersUpdater() const override;
    bool isRunning() const override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override;
    bool automaticallyDownloadsUpdates() const override;
    bool allowsAutomaticUpdates() const override;
    QString status() const override;

    void checkForUpdates() override;
    void setAutomaticChecks(bool enabled) override;
    void setAutomaticDownloads(bool enabled) override;

private:
    explicit StoreUpdatesPanel(Updater &updater);

    Updater &m_updater;
};
