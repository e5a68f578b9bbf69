#pragma once

#include <QtCore/QObject>

#include <functional>

class CompactPresenceFeed;
class MediaPeek;
class PanelNavigation;
class PrivateContentGuard;
class SessionPresence;
class SystemController;

// Keeps the panel in step with the session and the screen's lock: locking or leaving the session
// collapses the panel, every change ends a song-change peek, hides or shows private content for
// the new state and decides the compact presence again; a lock also has the panels laid out anew,
// since what they show depends on it. Main thread only.
class SessionReactions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionReactions)
public:
    // What follows the session.
    struct Parts
    {
        SessionPresence &presence;
        SystemController &system;
        PanelNavigation &navigation;
        MediaPeek &peek;
        PrivateContentGuard &privacy;
        CompactPresenceFeed &feed;
    };

    // Follows the notices of `parts.presence`; `refreshPanels` lays the panels out anew.
    // Everything given must outlive it.
    SessionReactions(Parts parts, std::function<void()> refreshPanels, QObject *parent = nullptr);

    // The system controller read a change of the lock.
    void lockChanged(bool locked);

Q_SIGNALS:
    // What the panel shows changes with the lock even where no published value changed.
    void objectWillChange();

private:
    void sessionResigned();
    void sessionBecameActive();

    Parts m_parts;
    std::function<void()> m_refreshPanels;
};
