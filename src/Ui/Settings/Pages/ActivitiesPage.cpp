/*
 * Builds the settings form for overlays, calendar, devices, travel, notifications and weather, and
 * keeps it in step with the store, the calendar and access panels and the settings context. The
 * constructor creates the rows, then connects the signals, then fills in the values with refresh()
 * and refreshSources(). Plain preference switches write through bindings, while category timing,
 * event alerts and lead time go through the setters here, which write first and then refresh, so
 * the widgets show what was stored. The calendar source switches are rows that refreshSources()
 * replaces at run time.
 */
#include "Ui/Settings/Pages/ActivitiesPage.h"

#include "Models/CalendarModels.h"
#include "Models/PreferenceHUDFields.h"
#include "Models/SystemState.h"
#include "Platform/Platform.h"
#include "Store/CalendarSettingsPanel.h"
#include "Store/HostChoices.h"
#include "Store/PrivateIntegrations.h"
#include "Store/Store.h"
#include "Store/SystemAccessPanel.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/PreferenceControls.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Form/SettingsStepper.h"
#include "Ui/Settings/Form/SettingsValueRow.h"
#include "Ui/Settings/Pages/CalendarRecoverySlot.h"
#include "Ui/Settings/SettingsContext.h"
#include "Ui/System/AudioOutputPicker.h"
#include "Ui/Travel/TravelSettingsView.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using Bindings = PreferenceBindings;
using P = Preferences;
using Style = SettingsStyle;

namespace {

// The longest lead the stepper offers, in minutes. The calendar accepts more, so a larger lead can
// already be stored when the page opens.
constexpr int LeadStepperMaximum = 120;

} // namespace

// Both panels are fetched once and used for the life of the page, so they and the context must
// outlive it. The build functions must run before the first refresh(), which uses the widgets they
// create without checking for null.
ActivitiesPage::ActivitiesPage(SettingsContext &view, QWidget *parent)
    : SettingsPageForm(parent),
      m_view(view),
      m_calendar(view.store().calendarSettingsPanel()),
      m_access(view.store().systemAccessPanel())
{
    Store &store = view.store();
    buildOverlays(store);
    buildTiming(store);

    SettingsSection *activities = addSection(QStringLiteral("Activities"));
    activities->addRow(Bindings::toggle(store, &P::enableTimer, QStringLiteral("Timer")));
    activities->addRow(Bindings::toggle(store, &P::enableFileTray, QStringLiteral("File tray")));
    activities->addNote(QStringLiteral("The file tray holds files you add. It does not scan your folders."));

    buildCalendar(store);
    buildDevices(store);

    addSection(QStringLiteral("Time to leave"))
        ->addRow(new TravelSettingsView(store.travelPanel(), store.clock(), store.platform().urlOpener));

    buildNotifications(store);

    SettingsSection *weather = addSection(QStringLiteral("Weather"));
    // single() returns the row and hands its button back through this pointer, which must be
    // filled before the connect below.
    QPushButton *weatherSettings = nullptr;
    weather->addRow(SettingsButtonRow::single(QStringLiteral("Weather settings…"), &weatherSettings));
    connect(weatherSettings, &QPushButton::clicked, this, [&view] { view.setSelection(SettingsPage::weather); });
    weather->addNote(QStringLiteral("Choose a weather widget style and location."));

    // These signals cover changes made elsewhere as well as here. As refresh() sets the widgets
    // itself, their handlers are tied to the signals for user input; a handler that also ran on
    // setChecked() or setValue() would write to the store from inside a refresh.
    connect(&store, &Store::preferencesChanged, this, &ActivitiesPage::refresh);
    connect(&store, &Store::isExpandedChanged, this, &ActivitiesPage::refresh);
    connect(&m_access, &SystemAccessPanel::changed, this, &ActivitiesPage::refresh);
    connect(&m_calendar, &CalendarSettingsPanel::authorizationChanged, this, &ActivitiesPage::refresh);
    connect(&m_calendar, &CalendarSettingsPanel::alertsChanged, this, &ActivitiesPage::refresh);
    // The source switches have a slot of their own because refresh() leaves them alone.
    connect(&m_calendar, &CalendarSettingsPanel::sourcesChanged, this, &ActivitiesPage::refreshSources);
    connect(&m_access, &SystemAccessPanel::mirroringChanged, this, &ActivitiesPage::refreshMirroring);
    // The mirroring sentence also follows the session and the lock, which publish no value of
    // their own; the store announces every change before it happens, so look after it.
    connect(&store, &Store::objectWillChange, this, &ActivitiesPage::refreshMirroring, Qt::QueuedConnection);
    // The chosen category and the preview message live in the context, not in this page. The
    // category picker and previewOverlay() change them without calling refresh(), and count on
    // this callback to update the rows.
    view.whenHudStateChanges(this, [this] { refresh(); });
    // The system's motion setting decides, together with the preference, whether the animation
    // picker is enabled.
    connect(&store, &Store::systemReducesMotionChanged, this, &ActivitiesPage::refresh);
    // The signals report changes only, so the first values are read here. Both calls are needed,
    // since neither covers the other's rows.
    refresh();
    refreshSources();
}

ActivitiesPage::~ActivitiesPage() = default;

// Pointers are kept for the rows whose state depends on key access or the session; the remaining
// switches look after themselves through their bindings.
void ActivitiesPage::buildOverlays(Store &store)
{
    SettingsSection *overlays = addSection(QStringLiteral("System overlays"));
    m_replaceHUDs = Bindings::toggle(store, &P::replaceSystemHUDs, QStringLiteral("Replace hardware-key HUDs"));
    overlays->addRow(m_replaceHUDs);
    m_keyStatus = Style::wrappingLabel(QString(), Style::TextStyle::caption, true);
    overlays->addRow(m_keyStatus);
    m_keyAccessRow = SettingsButtonRow::single(QStringLiteral("Allow Hardware-Key Access"), &m_hardwareKeyAccess);
    // The request goes straight to the panel. Nothing is refreshed here; the page follows when the
    // panel emits changed.
    connect(m_hardwareKeyAccess, &QPushButton::clicked, &m_access, &SystemAccessPanel::requestKeyAccess);
    overlays->addRow(m_keyAccessRow);
    overlays->addRow(Bindings::toggle(store, &P::enableVolumeHUD, QStringLiteral("Volume")));
    overlays->addRow(Bindings::toggle(store, &P::enableBrightnessHUD, QStringLiteral("Display brightness")));
    overlays->addRow(Bindings::toggle(store, &P::enableBattery, QStringLiteral("Battery & charging")));
    overlays->addRow(Bindings::toggle(store, &P::enableBluetooth, QStringLiteral("Bluetooth & audio devices")));
    overlays->addRow(Bindings::toggle(store, &P::enableFocus, QStringLiteral("Do Not Disturb status")));
    // This is the duration a category uses while its own is stored as 0.
    overlays->addRow(Bindings::slider(store, &P::hudDuration, QStringLiteral("Default overlay duration"), 0.5, 10, 0.5,
                                      QStringLiteral("%.1f s")));
}

// One set of controls serves every category: they show and edit the one chosen in the context, so
// changing the category points the same widgets at other preference fields.
void ActivitiesPage::buildTiming(Store &)
{
    SettingsSection *timing = addSection(QStringLiteral("Overlay timing"));
    QList<SettingsPicker::Option> categories;
    // Each option pairs the label on screen with the kind's string form, which the handler below
    // turns back into a kind.
    for (const HUDKind kind : HUDKindAllCases)
        categories.append({categoryLabel(kind), toString(kind)});
    m_category = new SettingsPicker(QStringLiteral("Category"), categories);
    connect(m_category, &SettingsPicker::chosenByUser, this, [this](const QString &value) {
        // The initial value is just a place for fromString() to write to; when the text names no
        // kind, the selection stays as it is.
        HUDKind kind = HUDKind::volume;
        if (fromString(value, &kind))
            m_view.setSelectedHUD(kind);
    });
    timing->addRow(m_category);

    m_usesDefault = new SettingsToggle(QStringLiteral("Use default duration"));
    connect(m_usesDefault, &SettingsToggle::toggledByUser, this, &ActivitiesPage::setUsesDefaultDuration);
    timing->addRow(m_usesDefault);
    // The range starts at 0.5, which leaves 0 free to mean "use the default duration".
    m_duration = new PreferenceSlider(QStringLiteral("Duration"), 0.5, 10, 0.5, QStringLiteral("%.1f s"));
    connect(m_duration, &PreferenceSlider::valueChangedByUser, this, &ActivitiesPage::setCategoryDuration);
    timing->addRow(m_duration);
    // The second string of each pair is what is stored as the category's speed; "global" must
    // match the value that resetCategoryTiming() writes.
    m_animation = new SettingsPicker(QStringLiteral("Appearance animation"),
                                     {{QStringLiteral("Use default"), QStringLiteral("global")},
                                      {QStringLiteral("Smooth"), QStringLiteral("smooth")},
                                      {QStringLiteral("Fast"), QStringLiteral("fast")},
                                      {QStringLiteral("Instant"), QStringLiteral("instant")}});
    connect(m_animation, &SettingsPicker::chosenByUser, this, &ActivitiesPage::setCategoryAnimation);
    timing->addRow(m_animation);

    auto *buttons = new SettingsButtonRow(QString(), QString());
    m_preview = buttons->addButton(QStringLiteral("Preview overlay"));
    m_resetTiming = buttons->addButton(QStringLiteral("Reset category timing"));
    connect(m_preview, &QPushButton::clicked, this, &ActivitiesPage::previewOverlay);
    connect(m_resetTiming, &QPushButton::clicked, this, &ActivitiesPage::resetCategoryTiming);
    timing->addRow(buttons);
    m_previewNote = new SettingsNote(QString());
    timing->addRow(m_previewNote);
    timing->addNote(
        QStringLiteral("Duration changes apply to the next overlay. Repeated events restart its duration."));
    // Holds the answer to the last preview and is hidden by refresh() while there is none.
    m_previewMessage = Style::wrappingLabel(QString(), Style::TextStyle::caption, true);
    timing->addRow(m_previewMessage);
}

// The section is kept in a member because refreshSources() adds the source switches to it later,
// after the rows created here.
void ActivitiesPage::buildCalendar(Store &store)
{
    m_calendarSection = addSection(QStringLiteral("Calendar & meetings"));
    m_calendarSection->addRow(Bindings::toggle(store, &P::enableCalendar, QStringLiteral("Show calendar events")));
    m_calendarSection->addRow(
        PreferenceControls::hostPicker(store, &P::preferredCalendarApp, QStringLiteral("Calendar app"),
                                       HostChoices(store.platform()).calendarApplications(),
                                       [choices = HostChoices(store.platform())](const QString &stored) {
                                           // The lambda carries its own HostChoices by value,
                                           // since a reference to a temporary would dangle once
                                           // this statement ends.
                                           return choices.calendarApplicationInForce(stored);
                                       }));
    m_calendarAccess = new SettingsValueRow(QStringLiteral("Calendar access"), QString());
    m_calendarSection->addRow(m_calendarAccess);
    // The slot stays in the form for good, and refresh() asks it to bring its content up to date.
    m_recoveryHolder = new CalendarRecoverySlot(m_calendar);
    m_calendarSection->addRow(m_recoveryHolder);
    m_eventAlerts = new SettingsToggle(QStringLiteral("Event alerts"));
    connect(m_eventAlerts, &SettingsToggle::toggledByUser, this, &ActivitiesPage::setEventAlerts);
    m_calendarSection->addRow(m_eventAlerts);
    // Value and label are both set by refresh(), as the label contains the number of minutes.
    m_lead = new SettingsStepper(0, LeadStepperMaximum);
    connect(m_lead, &SettingsStepper::steppedByUser, this, &ActivitiesPage::setLeadMinutes);
    m_calendarSection->addRow(m_lead);
}

void ActivitiesPage::buildDevices(Store &store)
{
    SettingsSection *devices = addSection(QStringLiteral("Connected devices"));
    // The picker sits in a wrapper with a stretch after it, so spare width goes to the stretch and
    // the picker stays at the leading edge.
    auto *output = new QWidget;
    auto *outputRow = LayoutRows::row(0);
    output->setLayout(outputRow);
    outputRow->addWidget(new AudioOutputPicker(store.systemPanel(), output));
    outputRow->addStretch(1);
    devices->addRow(output);
    m_bluetoothAccess = new SettingsValueRow(QStringLiteral("Bluetooth access"), QString());
    devices->addRow(m_bluetoothAccess);
    // Row and button are kept separately: refresh() hides the row when there is nothing to request
    // and disables the button while a request is running.
    m_bluetoothRow = SettingsButtonRow::single(QStringLiteral("Allow Bluetooth Access"), &m_bluetooth);
    devices->addRow(m_bluetoothRow);
    connect(m_bluetooth, &QPushButton::clicked, &m_access, &SystemAccessPanel::requestBluetoothAccess);
    m_focusAccess = new SettingsValueRow(QStringLiteral("Do Not Disturb access"), QString());
    devices->addRow(m_focusAccess);
    m_focusRow = SettingsButtonRow::single(QStringLiteral("Allow Do Not Disturb Status"), &m_focus);
    devices->addRow(m_focusRow);
    connect(m_focus, &QPushButton::clicked, &m_access, &SystemAccessPanel::requestFocusAccess);
    m_systemError = new SettingsError(QString());
    devices->addRow(m_systemError);
}

void ActivitiesPage::buildNotifications(Store &store)
{
    SettingsSection *notifications = addSection(QStringLiteral("Notifications"));
    notifications->addRow(
        Bindings::toggle(store, &P::enableNotifications, QStringLiteral("Show Tessaryn notification overlays")));
    notifications->addRow(
        Bindings::toggle(store, &P::mirrorSystemNotifications, QStringLiteral("Mirror desktop notifications")));
    notifications->addNote(QStringLiteral(
        "Mirroring reads new notifications sent to the desktop's notification server. Their text can appear "
        "in Tessaryn. Support varies by notification server; past notifications are not imported."));
    // The store words the sentence; refreshMirroring() replaces it whenever it may have changed.
    m_mirroring = new SettingsNote(store.mirroringStatus(), QStringLiteral("info.circle"));
    notifications->addRow(m_mirroring);
    QPushButton *review = nullptr;
    notifications->addRow(SettingsButtonRow::single(QStringLiteral("Review Permissions…"), &review));
    connect(review, &QPushButton::clicked, this, [this] { m_view.setSelection(SettingsPage::permissions); });
}

// The switch has no default case, so a compiler with switch warnings on can point out a new kind
// that lacks a label. The empty string after it covers a value outside the enumeration.
QString ActivitiesPage::categoryLabel(HUDKind kind)
{
    switch (kind) {
    case HUDKind::volume:
        return QStringLiteral("Volume");
    case HUDKind::brightness:
        return QStringLiteral("Display brightness");
    case HUDKind::battery:
        return QStringLiteral("Battery & charging");
    case HUDKind::bluetooth:
        return QStringLiteral("Bluetooth & audio devices");
    case HUDKind::focus:
        return QStringLiteral("Do Not Disturb");
    case HUDKind::notification:
        return QStringLiteral("Notifications");
    case HUDKind::lock:
        return QStringLiteral("Session");
    }
    return QString();
}

// With a default of 3.5 s, switching off stores 3.5 for the category, so refresh() unchecks the
// switch and enables the slider at 3.5. Switching on stores 0, which refresh() reads as the
// default again.
void ActivitiesPage::setUsesDefaultDuration(bool usesDefault)
{
    Store &store = m_view.store();
    // The edit is made on a copy and handed back whole; the store must receive it before
    // savePreferences() is called.
    Preferences preferences = store.preferences();
    // Leaving the default starts the category from the default's value, never from 0.
    preferences.*PreferenceHUDFields::of(m_view.selectedHUD()).duration = usesDefault ? 0 : preferences.hudDuration;
    store.setPreferences(preferences);
    store.savePreferences();
    refresh();
}

// The binding is made anew on each call because the field it writes depends on the category chosen
// at that moment. The slider is enabled only while the category has a duration of its own.
void ActivitiesPage::setCategoryDuration(double seconds)
{
    PreferenceBinding<double>(m_view.store(), PreferenceHUDFields::of(m_view.selectedHUD()).duration).setValue(seconds);
    refresh();
}

// Takes one of the four option values of the animation picker and writes it to the chosen
// category's speed field.
void ActivitiesPage::setCategoryAnimation(const QString &speed)
{
    PreferenceBinding<QString>(m_view.store(), PreferenceHUDFields::of(m_view.selectedHUD()).speed).setValue(speed);
    refresh();
}

// The answer from previewHUD() is put into the context rather than the label, and refresh() shows
// it from there.
void ActivitiesPage::previewOverlay() { m_view.setHudPreviewMessage(m_view.store().previewHUD(m_view.selectedHUD())); }

// Both fields are put back in one copy and saved once, so no state with just one of them reset is
// stored. Other categories keep their timing.
void ActivitiesPage::resetCategoryTiming()
{
    Store &store = m_view.store();
    Preferences preferences = store.preferences();
    const PreferenceHUDFields fields = PreferenceHUDFields::of(m_view.selectedHUD());
    preferences.*fields.duration = 0;
    preferences.*fields.speed = QStringLiteral("global");
    store.setPreferences(preferences);
    store.savePreferences();
    refresh();
}

// refresh() reads the setting back from the panel, so the switch ends up showing what the panel
// holds even where that differs from the click.
void ActivitiesPage::setEventAlerts(bool enabled)
{
    m_calendar.setAlertsEnabled(enabled);
    refresh();
}

void ActivitiesPage::setLeadMinutes(qint64 minutes)
{
    // The calendar keeps the lead within 0 to 1440 minutes.
    m_calendar.setLeadMinutes(minutes);
    refresh();
}

// The switches come in the order of the calendar's sources. The pointers are good until
// refreshSources() next rebuilds the rows, so callers should not keep them.
QList<SettingsToggle *> ActivitiesPage::sourceToggles() const
{
    QList<SettingsToggle *> toggles;
    for (const SourceRow &row : m_sources)
        toggles.append(row.toggle);
    return toggles;
}

QWidget *ActivitiesPage::recovery() const { return m_recoveryHolder->recovery(); }

// Takes no hint of what changed and sets every dependent row again, which lets many signals share
// it. The source switches are left to refreshSources().
void ActivitiesPage::refresh()
{
    Store &store = m_view.store();
    const Preferences &preferences = store.preferences();

    // System overlays.
    // A session that keeps its keys says why, whatever the switch says; nothing there to grant.
    const std::optional<QString> keysUnavailable = m_access.keysUnavailableOnSession();
    const bool privateAPIs = PrivateIntegrations::allowed(preferences, store.platform());
    // The switch needs both the permission for private integrations and a session that gives up
    // its keys.
    m_replaceHUDs->setEnabled(privateAPIs && !keysUnavailable);
    m_keyStatus->setText(m_access.keysStatus());
    // With keys available, the status and the access button appear together when the switch is on
    // and vanish when it is off. With keys unavailable, the status shows either way and the button
    // stays hidden.
    m_keyStatus->setVisible(preferences.replaceSystemHUDs || keysUnavailable.has_value());
    m_keyAccessRow->setVisible(preferences.replaceSystemHUDs && !keysUnavailable);
    m_hardwareKeyAccess->setEnabled(privateAPIs);

    // Overlay timing of the chosen category.
    const HUDKind kind = m_view.selectedHUD();
    // The result holds pointers to members, so the same lines below read the duration and speed of
    // whichever kind is chosen.
    const PreferenceHUDFields fields = PreferenceHUDFields::of(kind);
    m_category->setValue(toString(kind));
    // The exact comparison of a double works because 0 is assigned as a literal to mark the
    // default, not calculated.
    m_usesDefault->setChecked(preferences.*fields.duration == 0);
    // The slider gets duration(kind) rather than the raw field, whose 0 lies below the slider's
    // minimum of 0.5.
    m_duration->setValue(preferences.duration(kind));
    m_duration->setEnabled(preferences.*fields.duration != 0);
    m_animation->setValue(preferences.*fields.speed);
    // Reduced motion, from the preference or the system, disables the picker but leaves the stored
    // speed in place, so it applies again afterwards.
    m_animation->setEnabled(!preferences.reduceMotion && !m_view.systemReduceMotion());
    const bool expanded = store.isExpanded();
    m_preview->setEnabled(!expanded);
    m_previewNote->setText(expanded ? QStringLiteral("Collapse the panel to preview an overlay.")
                                    : QStringLiteral("Preview uses available readings. It does not change volume or "
                                                     "brightness, or post a system notification."));
    const std::optional<QString> message = m_view.hudPreviewMessage();
    m_previewMessage->setText(message.value_or(QString()));
    // Hiding the label, rather than leaving it empty, keeps a blank row out of the form.
    m_previewMessage->setVisible(message.has_value());

    // Calendar.
    m_calendarAccess->setValue(calendarAccessText(m_calendar.authorization()));
    m_recoveryHolder->refresh();
    m_eventAlerts->setChecked(m_calendar.alertsEnabled());
    const qint64 lead = m_calendar.leadMinutes();
    m_lead->setValue(lead);
    // The label is rebuilt from the calendar's number, not the stepper's: a lead of 15 reads
    // "Alert 15 minutes before".
    m_lead->setLabel(QStringLiteral("Alert ") + QString::number(lead) + QStringLiteral(" minutes before"));

    // Connected devices.
    // A button shows only where pressing it can change the access: not once it is given, not
    // where the desktop asks nothing of the user, not while its service is missing.
    const AccessRow bluetooth = m_access.bluetoothAccess();
    m_bluetoothAccess->setValue(bluetooth.text());
    m_bluetoothRow->setVisible(bluetooth.offersRequest());
    // Disabled while a request is under way, so a second press cannot start another.
    m_bluetooth->setEnabled(!m_access.isRequestingBluetoothAccess());
    const AccessRow focus = m_access.focusAccess();
    m_focusAccess->setValue(focus.text());
    m_focusRow->setVisible(focus.offersRequest());
    m_focus->setEnabled(!m_access.isRequestingFocusAccess());
    const std::optional<QString> systemError = m_access.lastError();
    m_systemError->setText(systemError.value_or(QString()));
    m_systemError->setVisible(systemError.has_value());

    // Called last as part of the full pass, and also connected by itself to the signals that
    // affect nothing but this sentence.
    refreshMirroring();
}

// Works in two steps: the rows are rebuilt only if the sources' ids or titles differ from those on
// screen, and then every switch is set from its source. An excluded flag alone does not cause a
// rebuild, so clicking a switch leaves the rows in place.
void ActivitiesPage::refreshSources()
{
    const QList<CalendarSource> &sources = m_calendar.sources();
    // Sizes are compared first, which keeps both at(i) calls in range. The comparison goes by
    // position: sources A, B that come back as B, A differ at index 0 and the rows are rebuilt in
    // the new order.
    bool same = sources.size() == m_sources.size();
    for (qsizetype i = 0; same && i < sources.size(); ++i)
        same = sources.at(i).id == m_sources.at(i).id && sources.at(i).title == m_sources.at(i).title;
    if (!same) {
        // A switch of the old list may be what republished the sources; the rows go on a later turn.
        for (const SourceRow &row : std::as_const(m_sources)) {
            // deleteLater() leaves the widget alive until the event loop runs, so it is hidden now
            // to keep old and new switches from showing together.
            row.toggle->hide();
            row.toggle->deleteLater();
        }
        // Cleared at once, so sourceToggles() does not hand out rows that are waiting to be
        // deleted.
        m_sources.clear();
        for (const CalendarSource &source : sources) {
            auto *toggle = new SettingsToggle(source.title);
            // The handler runs long after this loop, so it keeps a copy of the id and not a
            // reference into a list that may have been replaced.
            const QString id = source.id;
            connect(toggle, &SettingsToggle::toggledByUser, this, [this, id](bool on) {
                // The switch means "shown" while the calendar stores "excluded", hence the
                // negation here and again where the switches are set below.
                m_calendar.setExcluded(id, !on);
                refreshSources();
            });
            m_calendarSection->addRow(toggle);
            // Rows added to a form on screen show at once, not on a later turn.
            toggle->show();
            m_sources.append({source.id, source.title, toggle});
        }
    }
    // Here both lists have the same length and order, either because they matched or because the
    // rows were just rebuilt, so one index serves both.
    for (qsizetype i = 0; i < sources.size(); ++i)
        m_sources.at(i).toggle->setChecked(!sources.at(i).isExcluded);
}

// Touches a single label, so it can run after each change the store announces without redoing the
// whole page.
void ActivitiesPage::refreshMirroring() { m_mirroring->setText(m_view.store().mirroringStatus()); }
