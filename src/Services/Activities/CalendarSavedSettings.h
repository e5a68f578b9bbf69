#pragma once

#include "Models/CalendarModels.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

class ActivityStorage;

// The calendar's saved settings ("calendar-settings.json"): the excluded calendars, the alert
// lead time and whether alerts are on. Damaged exclusions mark the settings invalid until the
// user chooses calendar sources again, and they are not overwritten meanwhile.
class CalendarSavedSettings final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarSavedSettings)
public:
    // `storage` must outlive the settings.
    explicit CalendarSavedSettings(ActivityStorage &storage, QObject *parent = nullptr);

    static QString fileName();
    static QString damagedText();
    static QString repairedText();
    static QString underReviewText();

    // Whether the saved settings were read (or tried) in this process.
    bool isLoaded() const { return m_loaded; }
    void markLoaded() { m_loaded = true; }
    // Reads the saved settings.
    void load();
    // Writes the settings, unless the saved exclusions are damaged and await the user's choice.
    void save();
    // False while the saved exclusions are damaged; true again once the user chose sources.
    bool isValid() const { return m_valid; }
    void setValid() { m_valid = true; }

    // Published.
    const QSet<QString> &excludedIdentifiers() const { return m_excluded; }
    void setExcludedIdentifiers(const QSet<QString> &identifiers);
    qint64 preEventLeadMinutes() const { return m_leadMinutes; }
    // Limited to 0...1440.
    void setPreEventLeadMinutes(qint64 minutes);
    bool alertsEnabled() const { return m_alertsEnabled; }
    void setAlertsEnabled(bool enabled);

Q_SIGNALS:
    void objectWillChange();
    void excludedIdentifiersChanged(const QSet<QString> &excluded);
    void preEventLeadMinutesChanged(qint64 minutes);
    void alertsEnabledChanged(bool enabled);

private:
    ActivityStorage &m_storage;
    bool m_loaded = false;
    bool m_valid = true;
    QSet<QString> m_excluded;
    qint64 m_leadMinutes = CalendarSettings::DefaultLeadMinutes;
    bool m_alertsEnabled = true;
};
