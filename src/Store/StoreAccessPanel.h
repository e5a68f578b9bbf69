#pragma once

#include "Store/AccessPanel.h"

class ActivityController;
class NotificationMirror;

// The access panel of the running application: the activity controller's access states and
// requests, and the notification mirror's access request.
class StoreAccessPanel final : public AccessPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreAccessPanel)
public:
    // Both must outlive the panel.
    StoreAccessPanel(ActivityController &activities, NotificationMirror &mirror, QObject *parent = nullptr);

    CalendarAccessState calendarAccess() const override;
    NotificationRow notificationRow() const override;
    bool nativeNotificationsEnabled() const override;
    std::optional<QString> activityError() const override;
    std::optional<QString> activityNotice() const override;

    void requestCalendarAccess() override;
    void refreshCalendar() override;
    void requestNotificationAccess() override;
    void stopNativeNotifications() override;
    void requestMirroringAccess() override;

private:
    ActivityController &m_activities;
    NotificationMirror &m_mirror;
};
