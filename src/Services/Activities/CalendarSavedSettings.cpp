/*
 * Moves the calendar settings between memory and their file and announces each change. load()
 * passes the saved values through the setters, so limits and signals apply as they do for a user's
 * change. A damaged file turns the valid flag off, and save() then refuses to write until
 * setValid() is called. Messages for the user go through the storage's last error.
 */
#include "Services/Activities/CalendarSavedSettings.h"

#include "Base/Published.h"
#include "Services/Activities/ActivityStorage.h"

#include <algorithm>

CalendarSavedSettings::CalendarSavedSettings(ActivityStorage &storage, QObject *parent)
    : QObject(parent),
      m_storage(storage)
{
}

QString CalendarSavedSettings::fileName() { return QStringLiteral("calendar-settings.json"); }

QString CalendarSavedSettings::damagedText()
{
    return QStringLiteral("Saved calendar exclusions could not be read. Calendar reads are paused. Choose calendar "
                          "sources again to replace the damaged settings.");
}

QString CalendarSavedSettings::repairedText()
{
    return QStringLiteral("Some saved calendar settings were invalid. Alert choices and calendar exclusions were "
                          "preserved where valid.");
}

QString CalendarSavedSettings::underReviewText()
{
    return QStringLiteral("Choose calendar sources again before saving calendar settings. The damaged exclusions "
                          "were left unchanged.");
}

void CalendarSavedSettings::setExcludedIdentifiers(const QSet<QString> &identifiers)
{
    publishIfChanged(this, m_excluded, identifiers, &CalendarSavedSettings::excludedIdentifiersChanged);
}

void CalendarSavedSettings::setPreEventLeadMinutes(qint64 minutes)
{
    // Out-of-range values are pulled to the nearest limit, not rejected: -5 becomes 0 and 2000
    // becomes 1440. This also covers values that come from the file.
    publishIfChanged(this, m_leadMinutes, std::clamp<qint64>(minutes, 0, CalendarSettings::MaximumLeadMinutes),
                     &CalendarSavedSettings::preEventLeadMinutesChanged);
}

void CalendarSavedSettings::setAlertsEnabled(bool enabled)
{
    publishIfChanged(this, m_alertsEnabled, enabled, &CalendarSavedSettings::alertsEnabledChanged);
}

// Leaves the loaded flag alone; the caller sets it with markLoaded(). Success does not turn the
// valid flag back on either, only setValid() does.
void CalendarSavedSettings::load()
{
    const QString name = fileName();
    const std::optional<CalendarSettings> saved = m_storage.load<CalendarSettings>(name);
    if (!saved) {
        // A file that is merely absent keeps the defaults and stays valid. For a damaged one the
        // exclusions are unknown, so alerts go off and saving is blocked.
        if (m_storage.isDamaged(name)) {
            m_valid = false;
            setAlertsEnabled(false);
            m_storage.setLastError(damagedText());
        }
        return;
    }
    setExcludedIdentifiers(
        QSet<QString>(saved->excludedCalendarIdentifiers.cbegin(), saved->excludedCalendarIdentifiers.cend()));
    setPreEventLeadMinutes(saved->preEventLeadMinutes);
    setAlertsEnabled(saved->alertsEnabled);
    // Repaired settings remain valid, unlike damaged ones: their values are in use already and
    // save() may write them.
    if (saved->repaired) {
        // Rewritten only at the next save, which first keeps a copy of what was there.
        m_storage.markDamaged(name);
        m_storage.setLastError(repairedText());
    }
}

void CalendarSavedSettings::save()
{
    // Writing now would replace the damaged exclusions with the set in memory, which was never
    // filled from them.
    if (!m_valid) {
        m_storage.setLastError(underReviewText());
        return;
    }
    CalendarSettings settings;
    settings.excludedCalendarIdentifiers = QStringList(m_excluded.cbegin(), m_excluded.cend());
    // A set has no fixed order; sorting makes the same exclusions give the same list at each save.
    settings.excludedCalendarIdentifiers.sort();
    settings.preEventLeadMinutes = m_leadMinutes;
    settings.alertsEnabled = m_alertsEnabled;
    // Once the user's choice replaced the damaged file, the request to choose is answered.
    if (m_storage.save(settings, fileName()))
        m_storage.clearLastError({damagedText(), underReviewText()});
}
