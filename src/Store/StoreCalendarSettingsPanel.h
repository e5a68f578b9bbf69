#pragma once

#include "Store/CalendarSettingsPanel.h"

class CalendarActivity;

// The calendar settings of the running application: the calendar activity's settings and sources.
class StoreCalendarSettingsPanel final : public CalendarSettingsPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreCalendarSettingsPanel)
public:
    // The activity must outlive the panel.
    explicit StoreCalendarSettingsPanel(CalendarActivity &calendar, QObject *parent = nullptr);

    CalendarAccessState authorization() const override;
    bool alertsEnabled() const override;
    qint64 leadMinutes() const override;
    const QList<CalendarSource> &sources() const override;

    void setAlertsEnabled(bool enabled) override;
    void setLeadMinutes(qint64 minutes) override;
    void setExcluded(const QString &sourceID, bool excluded) override;
    void useAllCalendars() override;
    void refresh() override;

private:
    CalendarActivity &m_calendar;
};
