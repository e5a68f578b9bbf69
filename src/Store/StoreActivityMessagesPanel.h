#pragma once

#include "Store/ActivityMessagesPanel.h"

class ActivityController;

// The activity messages of the running application: the activity controller's.
class StoreActivityMessagesPanel final : public ActivityMessagesPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreActivityMessagesPanel)
public:
    // The controller must outlive the panel.
    explicit StoreActivityMessagesPanel(ActivityController &activities, QObject *parent = nullptr);

    std::optional<QString> lastError() const override;
    std::optional<QString> lastNotice() const override;

private:
    ActivityController &m_activities;
};
