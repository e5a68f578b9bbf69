/*
 * Builds the rows for the updates panel and keeps them in step with it. Without an updater on
 * offer, a single status note follows the panel's changed signal. Otherwise one shared function
 * copies the panel's values into the switches, the button and the note; it runs once before the
 * rows are added, after each switch request and on each changed signal.
 */
#include "Ui/Settings/Updates/UpdaterSettings.h"

#include "Store/UpdatesPanel.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>

void UpdaterSettings::addTo(SettingsSection &section, UpdatesPanel &updates)
{
    if (!updates.offersUpdater()) {
        // The package manager updates the program: nothing here to switch or check.
        auto *status = new SettingsNote(updates.status());
        // The note is the connection's context, so the connection ends with the note; the guarded
        // pointer covers the panel going first.
        QObject::connect(&updates, &UpdatesPanel::changed, status, [source = QPointer<UpdatesPanel>(&updates), status] {
            if (source)
                status->setText(source->status());
        });
        section.addRow(status);
        return;
    }
    const QPointer<UpdatesPanel> source(&updates);
    auto *checks = new SettingsToggle(QStringLiteral("Automatically check for updates"));
    auto *downloads = new SettingsToggle(QStringLiteral("Automatically download and install updates"));
    auto *checkRow = new QWidget;
    auto *check = new QPushButton(QStringLiteral("Check for Updates\u2026"), checkRow);
    // Inside a dialog, an auto-default button could be pressed by Enter in another field.
    check->setAutoDefault(false);
    auto *checkLayout = new QHBoxLayout(checkRow);
    checkLayout->setContentsMargins(0, 0, 0, 0);
    checkLayout->addWidget(check);
    checkLayout->addStretch(1);
    auto *status = new SettingsNote(updates.status());

    // Every row shows the updater's published values, whatever the last request was.
    const auto show = [source, checks, downloads, check, status] {
        if (!source)
            return;
        const bool running = source->isRunning();
        checks->setChecked(source->automaticallyChecksForUpdates());
        checks->setEnabled(running);
        downloads->setChecked(source->automaticallyDownloadsUpdates());
        // This needs both a running updater and its permission: running without
        // allowsAutomaticUpdates() leaves the first switch usable and this one disabled, still
        // showing its value.
        downloads->setEnabled(running && source->allowsAutomaticUpdates());
        check->setEnabled(source->canCheckForUpdates());
        status->setText(source->status());
    };
    QObject::connect(checks, &SettingsToggle::toggledByUser, checks, [source, show](bool enabled) {
        if (source)
            source->setAutomaticChecks(enabled);
        // Puts the switch back to the reported value when the panel did not take the request, even
        // if no changed signal follows.
        show();
    });
    QObject::connect(downloads, &SettingsToggle::toggledByUser, downloads, [source, show](bool enabled) {
        if (source)
            source->setAutomaticDownloads(enabled);
        show();
    });
    QObject::connect(check, &QPushButton::clicked, check, [source] {
        if (source)
            source->checkForUpdates();
    });
    QObject::connect(&updates, &UpdatesPanel::changed, status, show);
    show();

    section.addRow(checks);
    section.addRow(downloads);
    section.addRow(checkRow);
    section.addRow(status);
}
