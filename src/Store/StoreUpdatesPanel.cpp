/*
 * Shows the updater's state and settings to the updates view and passes its commands on. The panel
 * is created on first request and lives as a child of the updater, so callers share one panel and
 * don't delete it.
 */
#include "Store/StoreUpdatesPanel.h"

#include "Services/Updates/Updater.h"

StoreUpdatesPanel &StoreUpdatesPanel::of(Updater &updater)
{
    // Direct children are enough, because the constructor parents the panel to the updater itself.
    // A second call with the same updater finds the first call's panel.
    if (auto *panel = updater.findChild<StoreUpdatesPanel *>(QString(), Qt::FindDirectChildrenOnly))
        return *panel;
    // The updater owns the new object through Qt's parent link, so it is deleted along with the
    // updater.
    return *new StoreUpdatesPanel(updater);
}

StoreUpdatesPanel::StoreUpdatesPanel(Updater &updater) : UpdatesPanel(&updater), m_updater(updater)
{
    // The braced list needs one common pointer type, so a signal with a different signature can't
    // be added to it.
    for (const auto signal : {&Updater::canCheckForUpdatesChanged, &Updater::automaticallyChecksForUpdatesChanged,
                              &Updater::automaticallyDownloadsUpdatesChanged, &Updater::allowsAutomaticUpdatesChanged})
        connect(&m_updater, signal, this, &UpdatesPanel::changed);
    connect(&m_updater, &Updater::statusChanged, this, &UpdatesPanel::changed);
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
