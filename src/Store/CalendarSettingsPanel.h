#pragma once

#include "Models/CalendarAccessState.h"
#include "Models/CalendarModels.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

// What the settings read of the calendar (its access, its alerts and its sources) and the changes
// they make. The store answers for the running application; a test answers with plain values.
class CalendarSettingsPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSettingsPanel)
public:
    ~CalendarSettingsPanel() override = default;

    // --- Published
    // Where the calendar's access stands, down to settings that need review.
    virtual CalendarAccessState authorization() const = 0;
    virtual bool alertsEnabled() const = 0;
    virtual qint64 leadMinutes() const = 0;
    virtual const QList<CalendarSource> &sources() const = 0;

    // --- Changes, each saved and put into effect at once
    virtual void setAlertsEnabled(bool enabled) = 0;
    // Kept within 0 to 1440 minutes.
    virtual void setLeadMinutes(qint64 minutes) = 0;
    virtual void setExcluded(const QString &sourceID, bool excluded) = 0;
    // Forgets every exclusion: all calendars the user allows are read.
    virtual void useAllCalendars() = 0;
    // Reads the access and the events again (access may have been granted elsewhere).
    virtual void refresh() = 0;

Q_SIGNALS:
    void authorizationChanged();
    void alertsChanged();
    void sourcesChanged();

protected:
    explicit CalendarSettingsPanel(QObject *parent) : QObject(parent) { }
};
