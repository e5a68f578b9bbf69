#pragma once

#include "Store/NotificationsPanel.h"

class ActivityNotifications;

// The notifications panel of the running application: the activities' notification queue.
class StoreNotificationsPanel final : public NotificationsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreNotificationsPanel)
public:
    // The notifications must outlive the panel.
    explicit StoreNotificationsPanel(ActivityNotifications &notifications, QObject *parent = nullptr);

    const QList<Notification> &queue() const override;

private:
    ActivityNotifications &m_notifications;
};
