#include "Store/StoreUpdatesPanel.h"

#include "Services/Updates/MivoUpdater.h"

StoreUpdatesPanel &StoreUpdatesPanel::of(MivoUpdater &updater)
{
    if (auto *panel = updater.findChild<StoreUpdatesPanel *>(QString(), Qt::FindDirectChildrenOnly))
        return *panel;
    return *new StoreUpdatesPanel(updater);
}

StoreUpdatesPanel::StoreUpdatesPanel(MivoUpdater &updater) : UpdatesPanel(&updater), m_updater(updater)
{
    for (const auto signal :
         {&MivoUpdater::canCheckForUpdatesChanged, &MivoUpdater::automaticallyChecksForUpdatesChanged,
          &MivoUpdater::automaticallyDownloadsUpdatesChanged, &MivoUpdater::allowsAutomaticUpdatesChanged})
        connect(&m_updater, signal, this, &UpdatesPanel::changed);
    connect(&m_updater, &MivoUpdater::statusChanged, this, &UpdatesPanel::changed);
}

bool StoreUpdatesPanel::offersUpdater() const { return m_updater.offersUpdater(); }

bool StoreUpdatesPanel::isRunning() const { return m_updater.hasController(); }

bool StoreUpdatesPanel::canCheckForUpdates() const { return m_updater.canCheckForUpdates(); }

bool StoreUpdatesPanel::automaticallyChecksForUpdates() const { return m_updater.automaticallyChecksForUpdates(); }

bool StoreUpdatesPanel::automaticallyDownloadsUpdates() const { return m_updater.automaticallyDownloadsUpdates(); }

bool StoreUpdatesPanel::allowsAutomaticUpdates() const { return m_updater.allowsAutomaticUpdates(); }

QString StoreUpdatesPanel::status() const { return m_updater.status(); }

void StoreUpdatesPanel::checkForUpdates() { m_updater.checkForUpdates(); }

void StoreUpdatesPanel::setAutomaticChecks(bool enabled) { m_updater.setAutomaticChecks(enabled); }

void StoreUpdatesPanel::setAutomaticDownloads(bool enabled) { m_updater.setAutomaticDownloads(enabled); }
