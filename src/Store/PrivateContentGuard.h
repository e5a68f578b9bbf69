#pragma once

#include "Platform/NotificationFeed.h"

#include <QtCore/QObject>
#include <QtCore/QString>

class ActivityController;
class Clock;
class HUDPresentation;
class NotificationMirror;
class PanelInputs;
class SessionPresence;
class TravelController;
struct Platform;

// Keeps private content off screen while the user is away. Calendar and time-to-leave details
// hide while the session is away, and while it is locked unless the user allows them on the
// lock screen. Other programs' notifications are mirrored only while the store runs with every
// switch on (the private integrations where the host has them), someone is at the session and it
// is known to be unlocked; whatever was mirrored goes as soon as that ends. Main thread only.
class PrivateContentGuard final
{
public:
    // The services whose private content it hides, shows or mirrors.
    struct Services
    {
        ActivityController &activities;
        TravelController &travel;
        NotificationMirror &mirror;
    };

    // Reads the preferences, whether the panel runs and the system state from `panel`, and from
    // `platform` whether the lock state is a private integration. Everything given must outlive it.
    PrivateContentGuard(const PanelInputs &panel, const Clock &clock, Services services, SessionPresence &presence,
                        HUDPresentation &huds, const Platform &platform);

    // Whether Notification Center banners may be mirrored now.
    bool mayMirror() const;
    // One sentence on the state of mirroring, for settings and diagnostics.
    QString mirroringStatus() const;

    // Hides or shows calendar details for the session and lock state in force.
    void reconcileCalendar();
    // Starts or stops collecting banners for the state in force.
    void reconcileMirroring();
    // A notification the mirror collected: queued and shown as a HUD, when mirroring may run.
    // Its application names the entry's source where the service knows who posted it.
    void mirror(const PostedNotification &notification);
    // The mirror asks before it collects: reads the session afresh.
    bool answerCanCollect();
    // Removes mirrored banners from the queue and a mirrored HUD from the screen.
    void clearMirroredContent();

private:
    const PanelInputs &m_panel;
    const Clock &m_clock;
    Services m_services;
    SessionPresence &m_presence;
    HUDPresentation &m_huds;
    const Platform &m_platform;
};
