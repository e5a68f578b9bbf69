#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// What the update settings read (the update framework's flags as it reports them back and one
// status sentence) and the requests they send. The running application answers through its
// updater; a test answers with plain values. A request the framework does not take shows only in
// the flags published afterwards.
class UpdatesPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdatesPanel)
public:
    ~UpdatesPanel() override = default;

    // --- Published
    // The program has an updater of its own; false where the system's package manager updates it,
    // and then only the status sentence is shown.
    virtual bool offersUpdater() const = 0;
    // Updates run in this process.
    virtual bool isRunning() const = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual QString status() const = 0;

    // --- Requests
    // Only while a check can start.
    virtual void checkForUpdates() = 0;
    virtual void setAutomaticChecks(bool enabled) = 0;
    virtual void setAutomaticDownloads(bool enabled) = 0;

Q_SIGNALS:
    void changed();

protected:
    explicit UpdatesPanel(QObject *parent) : QObject(parent) { }
};
