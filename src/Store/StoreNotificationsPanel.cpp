/*
 * Exposes the activities' notification queue by reference and repeats its change signal, so a
 * reader sees the live list, not a snapshot kept by the panel.
 */
#include "Store/StoreNotificationsPanel.h"

#include "Services/Activities/ActivityNotifications.h"

StoreNotificationsPanel::StoreNotificationsPanel(ActivityNotifications &notifications, QObject *parent)
    : NotificationsPanel(parent),
      m_notifications(notifications)
{
    connect(&m_notifications, &ActivityNotifications::notificationsChanged, this,
            &NotificationsPanel::notificationsChanged);
}

const QList<Notification> &StoreNotificationsPanel::queue() const { return m_notifications.queue(); }
