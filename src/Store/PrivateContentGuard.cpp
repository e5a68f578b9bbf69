/*
 * Decides when private content may show or be collected, from the preferences, the panel's started
 * flag, the remembered session and the lock state. mayMirror() is the shared gate:
 * reconcileMirroring() passes its answer to the mirror, mirror() asks it again for an arriving
 * notification, and answerCanCollect() asks it after a fresh look at the session. Calendar details
 * follow a looser rule in reconcileCalendar(). Nothing here watches for changes, so callers must
 * run the reconcile methods after the session, lock or preferences change.
 */
#include "Store/PrivateContentGuard.h"

#include "Base/Clock.h"
#include "Models/ActivityModels.h"
#include "Models/HUD.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/Travel/TravelController.h"
#include "Store/HUDPresentation.h"
#include "Store/PanelInputs.h"
#include "Store/PrivateIntegrations.h"
#include "Store/SessionPresence.h"
#include "Store/StoreTexts.h"

#include <QtCore/QUuid>

PrivateContentGuard::PrivateContentGuard(const PanelInputs &panel, const Clock &clock, Services services,
                                         SessionPresence &presence, HUDPresentation &huds, const Platform &platform)
    : m_panel(panel),
      m_clock(clock),
      m_services(services),
      m_presence(presence),
      m_huds(huds),
      m_platform(platform)
{
}

bool PrivateContentGuard::mayMirror() const
{
    const Preferences &preferences = m_panel.preferences();
    const SystemState &system = m_panel.systemState();
    // An unknown lock state closes the gate like a locked one, so mirroring does not begin before
    // the lock has been read. sessionActive() is a remembered answer; refresh the presence first
    // where the current one matters.
    return m_panel.isStarted() && m_presence.sessionActive() && preferences.mirrorSystemNotifications
        && preferences.enableNotifications && PrivateIntegrations::allowed(preferences, m_platform)
        && system.lockStateKnown && !system.isLocked;
}

QString PrivateContentGuard::mirroringStatus() const
{
    const Preferences &preferences = m_panel.preferences();
    const SystemState &system = m_panel.systemState();
    // The first check that fails gives the sentence, and the user's own switches come first: with
    // mirroring switched off and the screen locked, the answer is the off text, not the paused
    // one.
    if (!preferences.mirrorSystemNotifications || !preferences.enableNotifications)
        return NotificationMirror::offText();
    if (!PrivateIntegrations::allowed(preferences, m_platform))
        return StoreTexts::mirroringNeedsLockIntegrationText();
    if (!system.lockStateKnown) {
        // Where the lock state comes from the desktop's public services, their reason is told.
        const QString reason = system.capabilityMessages.value(QStringLiteral("lock"));
        // An empty reason would leave the longer sentence without its cause, so the plain waiting
        // text stands in for it.
        if (PrivateIntegrations::offered(m_platform) || reason.isEmpty())
            return StoreTexts::mirroringWaitingText();
        return StoreTexts::mirroringLockUnknownText(reason);
    }
    if (!m_presence.sessionActive() || system.isLocked)
        return StoreTexts::mirroringPausedText();
    return m_services.mirror.status();
}

void PrivateContentGuard::clearMirroredContent()
{
    ActivityController &activities = m_services.activities;
    // Works on a copy, so the controller's queue is left untouched when it holds no mirrored
    // entry.
    QList<Notification> kept = activities.notifications().queue();
    const auto removed = kept.removeIf([](const Notification &n) { return n.mirrored; });
    if (removed > 0)
        activities.notifications().setQueue(kept);
    if (m_huds.hud() && m_huds.hud()->origin == HUDPresentation::mirrorOrigin())
        m_huds.clear();
}

void PrivateContentGuard::reconcileCalendar()
{
    ActivityController &activities = m_services.activities;
    const Preferences &preferences = m_panel.preferences();
    // Being away hides the details whatever the preference says. An active, locked session with
    // the lock-screen preference on gives false, so the details show.
    const bool hidden = !m_presence.sessionActive()
        || (m_panel.systemState().isLocked && !preferences.showLockScreenPrivateContent);
    activities.calendarActivity().setCalendarDetailsHidden(hidden);
    activities.calendarActivity().publishCalendarPresentation();
    activities.calendarActivity().updateCalendarActivity();
    m_services.travel.setHidePrivateDetails(hidden);

    if (m_huds.hud() && m_huds.hud()->origin == HUDPresentation::calendarOrigin()
        && (activities.calendarActivity().calendarDetailsHidden() || !preferences.enableCalendar))
        m_huds.clear();
}

void PrivateContentGuard::reconcileMirroring()
{
    const bool may = mayMirror();
    // The mirror is told in both cases: false is how collecting gets switched off.
    m_services.mirror.start(may);
    if (!may)
        clearMirroredContent();
}

void PrivateContentGuard::mirror(const PostedNotification &notification)
{
    if (!mayMirror())
        return;

    const Clock &clock = m_clock;
    Notification entry;
    entry.id = QUuid::createUuid();
    entry.title = notification.title;
    entry.body = notification.body;
    // A source that cannot say when it saw the notification leaves it to this clock.
    entry.date = notification.time.isValid() ? notification.time : clock.now();
    entry.source = notification.application.isEmpty() ? StoreTexts::mirroredSource() : notification.application;
    if (!notification.icon.isEmpty())
        entry.sourceIcon = notification.icon;
    entry.mirrored = true;

    // Only mirrored banners are capped here; the user's own messages keep their place, and the
    // queue's own limit still holds for the whole list.
    ActivityController &activities = m_services.activities;
    QList<Notification> queue = activities.notifications().queue();
    queue.prepend(entry);
    QList<Notification> kept;
    kept.reserve(queue.size());
    int mirrored = 0;
    for (const Notification &n : std::as_const(queue)) {
        // The counter moves on mirrored entries alone, and the new one sits in front, so those
        // furthest back are dropped. With a limit of 2, mirrored A, own B, mirrored C, mirrored D
        // becomes A, B, C.
        if (n.mirrored && ++mirrored > StoreTexts::MaximumMirroredNotifications)
            continue;
        kept.append(n);
    }
    // Trimming from the end keeps the new entry; the user's own messages can go here too.
    if (kept.size() > ActivityNotifications::MaximumNotifications)
        kept.resize(ActivityNotifications::MaximumNotifications);
    activities.notifications().setQueue(kept);

    HUD hud;
    hud.kind = HUDKind::notification;
    hud.title = notification.title;
    // The sender goes before the body, where the service named it: the HUD is all a user may see.
    hud.subtitle = notification.application.isEmpty() ? notification.body
        : notification.body.isEmpty()                 ? notification.application
                                      : notification.application + StoreTexts::senderSeparator() + notification.body;
    hud.symbol = QStringLiteral("bell.fill");
    hud.createdAt = clock.now();
    hud.origin = HUDPresentation::mirrorOrigin();
    m_huds.show(hud);
}

bool PrivateContentGuard::answerCanCollect()
{
    // Comes first because mayMirror() reads the remembered session, which may be out of date.
    m_presence.refresh();
    if (!mayMirror()) {
        clearMirroredContent();
        return false;
    }
    // The session's own lock flag, read now, stops collection even before the system
    // controller has noticed the lock.
    if (m_presence.sessionReportsLocked()) {
        clearMirroredContent();
        return false;
    }
    return true;
}
