#pragma once

#include "Models/HUD.h"
#include "Ui/Settings/Form/SettingsPageForm.h"

#include <QtCore/QList>
#include <QtCore/QString>

class CalendarSettingsPanel;
class CalendarRecoverySlot;
class PreferenceSlider;
class SettingsButtonRow;
class SettingsError;
class SettingsNote;
class SettingsPicker;
class SettingsSection;
class SettingsStepper;
class SettingsToggle;
class SettingsValueRow;
class Store;
class QLabel;
class SystemAccessPanel;
class QPushButton;
class SettingsContext;
struct Preferences;

// The Activities page: the system overlays with their default and per-category timing and a
// live preview, the timer and file tray, the calendar with its alerts and sources, the Bluetooth
// and Focus permissions with the sound output picker, the time-to-leave alerts, the notification
// overlays and mirroring, and the ways to the Permissions and Weather pages.
class ActivitiesPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivitiesPage)
public:
    explicit ActivitiesPage(SettingsContext &view, QWidget *parent = nullptr);
    ~ActivitiesPage() override;

    // "Volume", "Display brightness", … "Session": a kind's label in the category menu.
    static QString categoryLabel(HUDKind kind);

    // The per-category timing of the chosen kind, as its controls write it: each ends in one save.
    void setUsesDefaultDuration(bool usesDefault);
    void setCategoryDuration(double seconds);
    void setCategoryAnimation(const QString &speed);
    void previewOverlay();
    void resetCategoryTiming();
    // The calendar settings, as their controls write them.
    void setEventAlerts(bool enabled);
    void setLeadMinutes(qint64 minutes);

    SettingsToggle *replaceHUDsToggle() const { return m_replaceHUDs; }
    QPushButton *hardwareKeyButton() const { return m_hardwareKeyAccess; }
    SettingsPicker *categoryPicker() const { return m_category; }
    SettingsToggle *defaultDurationToggle() const { return m_usesDefault; }
    PreferenceSlider *durationSlider() const { return m_duration; }
    SettingsPicker *animationPicker() const { return m_animation; }
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *resetTimingButton() const { return m_resetTiming; }
    SettingsToggle *eventAlertsToggle() const { return m_eventAlerts; }
    SettingsStepper *leadStepper() const { return m_lead; }
    QList<SettingsToggle *> sourceToggles() const;
    QWidget *recovery() const;
    QPushButton *bluetoothButton() const { return m_bluetooth; }
    QPushButton *focusButton() const { return m_focus; }

private:
    void buildOverlays(Store &store);
    void buildTiming(Store &store);
    void buildCalendar(Store &store);
    void buildDevices(Store &store);
    void buildNotifications(Store &store);
    void refresh();
    void refreshSources();
    void refreshMirroring();

    SettingsContext &m_view;
    CalendarSettingsPanel &m_calendar;
    SystemAccessPanel &m_access;
    SettingsToggle *m_replaceHUDs = nullptr;
    QLabel *m_keyStatus = nullptr;
    QWidget *m_keyAccessRow = nullptr;
    QPushButton *m_hardwareKeyAccess = nullptr;
    SettingsPicker *m_category = nullptr;
    SettingsToggle *m_usesDefault = nullptr;
    PreferenceSlider *m_duration = nullptr;
    SettingsPicker *m_animation = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_resetTiming = nullptr;
    SettingsNote *m_previewNote = nullptr;
    QLabel *m_previewMessage = nullptr;
    SettingsSection *m_calendarSection = nullptr;
    SettingsValueRow *m_calendarAccess = nullptr;
    CalendarRecoverySlot *m_recoveryHolder = nullptr;
    SettingsToggle *m_eventAlerts = nullptr;
    SettingsStepper *m_lead = nullptr;
    // One switch per calendar source, with the source's identifier and title.
    struct SourceRow
    {
        QString id;
        QString title;
        SettingsToggle *toggle;
    };
    QList<SourceRow> m_sources;
    SettingsValueRow *m_bluetoothAccess = nullptr;
    QWidget *m_bluetoothRow = nullptr;
    QPushButton *m_bluetooth = nullptr;
    SettingsValueRow *m_focusAccess = nullptr;
    QWidget *m_focusRow = nullptr;
    QPushButton *m_focus = nullptr;
    SettingsError *m_systemError = nullptr;
    SettingsNote *m_mirroring = nullptr;
};
