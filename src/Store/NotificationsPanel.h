#pragma once

#include "Models/ActivityModels.h"

#include <QtCore/QList>
#include <QtCore/QObject>

// What the notification bell reads: the in-app notification queue. The store answers for the
// running application; a test answers with plain values.
class NotificationsPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationsPanel)
public:
    ~NotificationsPanel() override = default;

    virtual const QList<Notification> &queue() const = 0;

Q_SIGNALS:
    void notificationsChanged(const QList<Notification> &notifications);

protected:
    explicit NotificationsPanel(QObject *parent) : QObject(parent) { }
};
