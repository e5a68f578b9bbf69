/*
 * Builds the General page: where and when the panel shows, how it opens and closes, its start at
 * login, and the ways to the setup and to the reset of settings. Most rows bind straight to one
 * preference of the store and need nothing more from the page. What depends on other state, such
 * as enabled switches, the lock-screen note and the status texts, is set in refresh(), which runs
 * once at the end of the constructor and again on each of three store signals. The setup and reset
 * buttons only ask the settings context to show their dialogs.
 */
#include "Ui/Settings/Pages/GeneralPage.h"

#include "Base/Paths.h"
#include "Models/SystemState.h"
#include "Platform/SessionMonitor.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Form/SettingsValueRow.h"
#include "Ui/Settings/Pages/DisplayPreference.h"
#include "Ui/Settings/SettingsContext.h"

#include <QtWidgets/QPushButton>

using Bindings = PreferenceBindings;
using P = Preferences;

GeneralPage::GeneralPage(SettingsContext &view, QWidget *parent)
    : SettingsPageForm(parent),
      m_view(view),
      // A development build or a launch with its own data directory, as the store's paths decide.
      m_development(view.store().paths().isDevelopment())
{
    Store &store = view.store();

    SettingsSection *displays = addSection(QStringLiteral("Displays"));
    // The page is the parent of this object, while the rows it makes go into the section; it adds
    // them at once, so they stand above the lock-screen switch.
    m_displays = new DisplayPreference(store, *displays, this);
    displays->addRow(Bindings::toggle(store, &P::showOnLockScreen, QStringLiteral("Show on the lock screen")));
    // Event details while locked show only in lock-screen widgets; where the lock screen covers
    // every window there are none, and the switch keeps its stored value.
    const SessionMonitor *session = store.platform().session;
    // The session service is optional, and without one the switch is not made, just as on a
    // desktop whose locker covers all windows. refresh() therefore tests the pointer before it
    // uses it.
    if (session && session->showsWindowsAboveLockScreen()) {
        m_privateContent = Bindings::toggle(store, &P::showLockScreenPrivateContent,
                                            QStringLiteral("Show event details while locked"));
        displays->addRow(m_privateContent);
    }
    displays->addNote(QStringLiteral("Lock-screen visibility depends on the desktop's screen locker."));
    // Made empty to fix its place among the rows; refresh() gives it its text and hides it while
    // there is nothing to say.
    m_readiness = new SettingsNote(QString());
    displays->addRow(m_readiness);
    displays->addRow(Bindings::toggle(store, &P::hideWhenIdle, QStringLiteral("Hide when idle")));
    displays->addRow(Bindings::toggle(store, &P::hideInFullscreen, QStringLiteral("Hide in full-screen apps")));

    SettingsSection *interaction = addSection(QStringLiteral("Interaction"));
    // Each option pairs its label with the text stored in the preference. The labels can be
    // reworded freely, but a changed stored text would no longer match what users have saved.
    interaction->addRow(Bindings::picker(store, &P::compactActivity, QStringLiteral("Compact activity"),
                                         {{QStringLiteral("Automatic"), QStringLiteral("automatic")},
                                          {QStringLiteral("Now Playing"), QStringLiteral("media")},
                                          {QStringLiteral("Calendar"), QStringLiteral("calendar")},
                                          {QStringLiteral("Timer"), QStringLiteral("timer")}}));
    interaction->addNote(QStringLiteral(
        "Prefer this activity while it is available. Otherwise use automatic switching: media, timer, then calendar. "
        "Temporary alerts still appear. Opening the compact panel shows its activity."));
    interaction->addRow(Bindings::picker(store, &P::expandedLayout, QStringLiteral("Expanded layout"),
                                         {{QStringLiteral("Now Playing"), QStringLiteral("media")},
                                          {QStringLiteral("Calendar"), QStringLiteral("calendar")},
                                          {QStringLiteral("Media & Calendar"), QStringLiteral("duo")}}));
    interaction->addRow(Bindings::toggle(store, &P::expandOnHover, QStringLiteral("Expand on hover")));
    // Kept in a member because refresh() disables it while expanding on hover is off; the collapse
    // delay below does not depend on that switch and stays enabled.
    m_hoverDelay = Bindings::slider(store, &P::hoverDelay, QStringLiteral("Hover delay"), 0, 2, 0.05,
                                    QStringLiteral("%.2f s"));
    interaction->addRow(m_hoverDelay);
    // Unlike the hover delay, which may be zero, this one starts at 0.1 s, so the slider cannot
    // set an immediate collapse.
    interaction->addRow(Bindings::slider(store, &P::collapseDelay, QStringLiteral("Collapse delay"), 0.1, 5, 0.1,
                                         QStringLiteral("%.1f s")));

    SettingsSection *startup = addSection(QStringLiteral("Startup"));
    m_launchAtLogin = Bindings::toggle(store, &P::launchAtLogin, QStringLiteral("Launch at login"));
    startup->addRow(m_launchAtLogin);
    // The value is left empty here and filled by refresh() from the store's login item status.
    m_loginItem = new SettingsValueRow(QStringLiteral("Autostart entry"), QString());
    startup->addRow(m_loginItem);
    startup->addNote(QStringLiteral(
        "The desktop manages login access in its autostart settings (Startup Applications or Autostart)."));
    m_setup = new SettingsButtonRow(QStringLiteral("Setup"), QString());
    // With the page as the context object the connection ends when the page is destroyed. The
    // context is captured by reference and has to live as long as the page.
    connect(m_setup->addButton(QStringLiteral("Show Setup…")), &QPushButton::clicked, this,
            [&view] { view.setShowsOnboarding(true); });
    startup->addRow(m_setup);

    SettingsSection *reset = addSection();
    m_reset = new SettingsButtonRow(QStringLiteral("Restore default preferences"), QString());
    // The click resets nothing itself: it only asks for the confirmation to be shown.
    connect(m_reset->addButton(QStringLiteral("Reset Settings…"), SettingsButtonRow::Role::destructive),
            &QPushButton::clicked, this, [&view] { view.setShowsResetConfirmation(true); });
    reset->addRow(m_reset);

    // Each signal covers another input of refresh(): the preferences, the autostart status, and
    // the system state with the session lock. A new input there needs its signal connected here,
    // or the page would show an old value until one of these arrives.
    connect(&store, &Store::preferencesChanged, this, &GeneralPage::refresh);
    connect(&store, &Store::loginItemStatusChanged, this, &GeneralPage::refresh);
    connect(&store, &Store::compactPresenceChanged, this, &GeneralPage::refresh);
    // Must stay last: refresh() uses the note, the slider, the switch and the rows made above
    // without checking them.
    refresh();
}

GeneralPage::~GeneralPage() = default;

// Returns the first reason that keeps lock-screen widgets from showing, or nothing when none
// applies. It works on its arguments alone, so each case can be tried without a page or a real
// session. Only one reason shows at a time: with private integrations off and the lock state
// unknown, the note speaks of the integrations, and of the lock state once they are on.
std::optional<QString> GeneralPage::lockScreenReadiness(bool windowsAboveLockScreen, const Preferences &preferences,
                                                        const CompactPresence::System &system)
{
    // Nothing the user can switch changes this, so it goes before the notes that ask for a switch.
    if (!windowsAboveLockScreen)
        return QStringLiteral("Lock-screen widgets are unavailable on this desktop: its lock screen covers every "
                              "other window.");
    if (!preferences.enablePrivateAPIs)
        return QStringLiteral("Lock-screen widgets stay hidden while private integrations are off. They need a "
                              "confirmed locked session.");
    // The system's own note is preferred because it can say more about why the state is unknown;
    // the general text stands in when there is none.
    if (!system.lockKnown)
        return system.lockNote.value_or(QStringLiteral("Waiting for a confirmed session lock state."));
    return std::nullopt;
}

void GeneralPage::refresh()
{
    const Store &store = m_view.store();
    const Preferences &preferences = store.preferences();
    // Event details can only show if the panel shows on the lock screen at all, so this switch
    // follows the one above it. Disabling it leaves the stored value alone.
    if (m_privateContent)
        m_privateContent->setEnabled(preferences.showOnLockScreen);
    const SessionMonitor *session = store.platform().session;
    // A missing session service counts as a desktop that shows no windows above its lock screen,
    // the same reading the constructor uses to leave out the private content switch.
    const std::optional<QString> readiness = lockScreenReadiness(session && session->showsWindowsAboveLockScreen(),
                                                                 preferences, store.compactPresence().system);
    m_readiness->setText(readiness.value_or(QString()));
    // Visibility follows whether there is a reason, not whether the text is empty, so the row
    // takes part in the form only when it has something to say.
    m_readiness->setVisible(readiness.has_value());
    m_hoverDelay->setEnabled(preferences.expandOnHover);
    // Launching at login cannot be switched from a development run; the flag was read once from
    // the store's paths when the page was made.
    m_launchAtLogin->setEnabled(!m_development);
    m_loginItem->setValue(store.loginItemStatus());
    m_setup->setStatus(preferences.completedOnboarding ? QStringLiteral("Completed") : QStringLiteral("Not completed"));
}
