/*
 * Runs the panel's follow-up to lock and session changes in a fixed order, with private content
 * reconciled before the compact presence is decided. The constructor subscribes to the session
 * notices, while lockChanged() is called from outside.
 */
#include "Store/SessionReactions.h"

#include "Services/System/SystemController.h"
#include "Store/CompactPresenceFeed.h"
#include "Store/MediaPeek.h"
#include "Store/PanelNavigation.h"
#include "Store/PrivateContentGuard.h"
#include "Store/SessionPresence.h"

#include <utility>

SessionReactions::SessionReactions(Parts parts, std::function<void()> refreshPanels, QObject *parent)
    : QObject(parent),
      m_parts(parts),
      m_refreshPanels(std::move(refreshPanels))
{
    connect(&m_parts.presence, &SessionPresence::sessionResigned, this, &SessionReactions::sessionResigned);
    connect(&m_parts.presence, &SessionPresence::sessionBecameActive, this, &SessionReactions::sessionBecameActive);
}

void SessionReactions::lockChanged(bool locked)
{
    if (locked)
        m_parts.navigation.collapse();
    // Both reconcile calls below read the remembered session, so it is renewed before them.
    m_parts.presence.refresh();
    m_parts.peek.reset();
    m_parts.privacy.reconcileCalendar();
    m_parts.privacy.reconcileMirroring();
    // What the panel shows depends on the lock state even where no published value changed.
    Q_EMIT objectWillChange();
    m_parts.feed.refresh();
    m_refreshPanels();
}

void SessionReactions::sessionResigned()
{
    m_parts.navigation.collapse();
    m_parts.peek.reset();
    m_parts.privacy.reconcileCalendar();
    m_parts.privacy.reconcileMirroring();
    m_parts.feed.refresh();
}

void SessionReactions::sessionBecameActive()
{
    m_parts.peek.reset();
    // The lock may have changed while the session was away, so the system is read before private
    // content is judged by it.
    m_parts.system.refresh();
    m_parts.privacy.reconcileCalendar();
    m_parts.privacy.reconcileMirroring();
    m_parts.feed.refresh();
}
