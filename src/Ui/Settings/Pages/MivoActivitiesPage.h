#pragma once

#include "Models/MivoHUD.h"
#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QList>
#include <QtCore/QString>

class CalendarSettingsPanel;
class MivoCalendarRecoverySlot;
class MivoPreferenceSlider;
class MivoSettingsButtonRow;
class MivoSettingsError;
class MivoSettingsNote;
class MivoSettingsPicker;
class MivoSettingsSection;
class MivoSettingsStepper;
class MivoSettingsToggle;
class MivoSettingsValueRow;
class MivoStore;
class QLabel;
class SystemAccessPanel;
class QPushButton;
class MivoSettingsContext;
struct MivoPreferences;

// The Activities page: the system overlays with their default and per-category timing and a
// live preview, the timer and file tray, the calendar with its alerts and sources, the Bluetooth
// and Focus permissions with the sound output picker, the time-to-leave alerts, the notification
// overlays and mirroring, and the ways to the Permissions and Weather pages.
class MivoActivitiesPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoActivitiesPage)
public:
    explicit MivoActivitiesPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoActivitiesPage() override;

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

    MivoSettingsToggle *replaceHUDsToggle() const { return m_replaceHUDs; }
    QPushButton *hardwareKeyButton() const { return m_hardwareKeyAccess; }
    MivoSettingsPicker *categoryPicker() const { return m_category; }
    MivoSettingsToggle *defaultDurationToggle() const { return m_usesDefault; }
    MivoPreferenceSlider *durationSlider() const { return m_duration; }
    MivoSettingsPicker *animationPicker() const { return m_animation; }
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *resetTimingButton() const { return m_resetTiming; }
    MivoSettingsToggle *eventAlertsToggle() const { return m_eventAlerts; }
    MivoSettingsStepper *leadStepper() const { return m_lead; }
    QList<MivoSettingsToggle *> sourceToggles() const;
    QWidget *recovery() const;
    QPushButton *bluetoothButton() const { return m_bluetooth; }
    QPushButton *focusButton() const { return m_focus; }

private:
    void buildOverlays(MivoStore &store);
    void buildTiming(MivoStore &store);
    void buildCalendar(MivoStore &store);
    void buildDevices(MivoStore &store);
    void buildNotifications(MivoStore &store);
    void refresh();
    void refreshSources();
    void refreshMirroring();

    MivoSettingsContext &m_view;
    CalendarSettingsPanel &m_calendar;
    SystemAccessPanel &m_access;
    MivoSettingsToggle *m_replaceHUDs = nullptr;
    QLabel *m_keyStatus = nullptr;
    QWidget *m_keyAccessRow = nullptr;
    QPushButton *m_hardwareKeyAccess = nullptr;
    MivoSettingsPicker *m_category = nullptr;
    MivoSettingsToggle *m_usesDefault = nullptr;
    MivoPreferenceSlider *m_duration = nullptr;
    MivoSettingsPicker *m_animation = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_resetTiming = nullptr;
    MivoSettingsNote *m_previewNote = nullptr;
    QLabel *m_previewMessage = nullptr;
    MivoSettingsSection *m_calendarSection = nullptr;
    MivoSettingsValueRow *m_calendarAccess = nullptr;
    MivoCalendarRecoverySlot *m_recoveryHolder = nullptr;
    MivoSettingsToggle *m_eventAlerts = nullptr;
    MivoSettingsStepper *m_lead = nullptr;
    // One switch per calendar source, with the source's identifier and title.
    struct SourceRow
    {
        QString id;
        QString title;
        MivoSettingsToggle *toggle;
    };
    QList<SourceRow> m_sources;
    MivoSettingsValueRow *m_bluetoothAccess = nullptr;
    QWidget *m_bluetoothRow = nullptr;
    QPushButton *m_bluetooth = nullptr;
    MivoSettingsValueRow *m_focusAccess = nullptr;
    QWidget *m_focusRow = nullptr;
    QPushButton *m_focus = nullptr;
    MivoSettingsError *m_systemError = nullptr;
    MivoSettingsNote *m_mirroring = nullptr;
};
