/*
 * Runs each preference change in a fixed order: normalise, controllers, applied record, then the
 * policies and the panels. apply() only marks the change as unsaved, and savePending() writes once
 * for the whole run. save() is the two together.
 */
#include "Store/PreferenceChanges.h"

#include "Store/CompactActivityChoice.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"
#include "Store/PanelNavigation.h"
#include "Store/PreferenceApplication.h"
#include "Store/PreferenceHolder.h"
#include "Store/PreferencesFile.h"

#include <utility>

PreferenceChanges::PreferenceChanges(PreferenceHolder &holder, const PanelInputs &panel,
                                     PreferenceApplication &application, Policies policies,
                                     std::function<void()> refreshPanels)
    : m_holder(holder),
      m_panel(panel),
      m_application(application),
      m_policies(policies),
      m_refreshPanels(std::move(refreshPanels))
{
}

bool PreferenceChanges::save()
{
    apply();
    return savePending();
}

bool PreferenceChanges::savePending()
{
    // The flag is cleared before the write, so a failed write is not retried until another change
    // is applied.
    if (!std::exchange(m_unsaved, false))
        return true;
    return m_application.persist(m_unsavedSince);
}

void PreferenceChanges::apply()
{
    Preferences normalized = m_holder.preferences();
    normalized.normalize();
    m_holder.setPreferences(normalized);
    // Copied before markApplied() overwrites the applied record, since the policies below compare
    // both.
    const Preferences old = m_application.applied();
    // Cleared before the controllers and the write, so messages they set survive.
    m_holder.setLastError(std::nullopt);
    m_holder.setLastNotice(std::nullopt);

    if (m_panel.isStarted())
        m_application.applyChanges(old);
    m_application.markApplied();
    const Preferences &next = m_application.applied();

    m_policies.compact.applyPreferences(old, next);
    m_policies.navigation.reconcile(next.expandedLayout != old.expandedLayout);
    m_policies.compact.reconcileMedia();
    m_policies.peek.applyPreferences(old, next);

    m_refreshPanels();

    // The write restores onboarding to what it was before the first unsaved change.
    if (!std::exchange(m_unsaved, true))
        m_unsavedSince = old;
}

bool PreferenceChanges::reset()
{
    m_holder.setPreferences(PreferencesFile::resetValue(m_holder.preferences()));
    return save();
}
