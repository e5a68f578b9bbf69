/*
 * Forwards the activity controller's last error and notice. Both are read afresh on each call and
 * either one's change raises the same changed() signal, so a listener has to read both again.
 */
#include "Store/StoreActivityMessagesPanel.h"

#include "Services/Activities/ActivityController.h"

StoreActivityMessagesPanel::StoreActivityMessagesPanel(ActivityController &activities, QObject *parent)
    : ActivityMessagesPanel(parent),
      m_activities(activities)
{
    connect(&m_activities, &ActivityController::lastErrorChanged, this, &ActivityMessagesPanel::changed);
    connect(&m_activities, &ActivityController::lastNoticeChanged, this, &ActivityMessagesPanel::changed);
}

std::optional<QString> StoreActivityMessagesPanel::lastError() const { return m_activities.lastError(); }

std::optional<QString> StoreActivityMessagesPanel::lastNotice() const { return m_activities.lastNotice(); }
