/*
 * Declares the tray panel on top of a single controller, through which the tray and the sharing
 * service are reached. That keeps the callers of TrayPanel free of those service types, which this
 * header doesn't include either.
 */
#pragma once

#include "Store/TrayPanel.h"

class ActivityController;

// The tray panel of the running application: the activities' tray, sharing and last error.
class StoreTrayPanel final : public TrayPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreTrayPanel)
public:
    // The controller must outlive the panel.
    explicit StoreTrayPanel(ActivityController &activities, QObject *parent = nullptr);

    const QList<TrayFile> &files() const override;
    std::optional<QString> lastError() const override;
    bool canShare() const override;
    bool canSendNearby() const override;
    QStringList waitingFor() const override;
    // The wait of one file's action, looked up by its id, where waitingFor() takes no id and
    // answers for the tray.
    QStringList actionWaitingFor(const QUuid &id) const override;

    void addFiles(const QList<QUrl> &urls) override;
    void removeFile(const QUuid &id) override;
    void clearFiles() override;
    void openFile(const QUuid &id) override;
    void revealFile(const QUuid &id) override;
    void shareFiles(QWindow *window, const QRect &bounds) override;
    void sendNearby() override;
    void stopWaiting() override;
    void setLastError(const std::optional<QString> &message) override;

private:
    ActivityController &m_activities;
};
