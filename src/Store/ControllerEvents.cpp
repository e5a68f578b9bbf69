/*
 * Connects controller callbacks and one media signal to the store's policies for as long as the
 * object lives. HUDs, routing events, notifications and lock changes pass within the controller's
 * own call, some after a look at the calendar preference as it stands then. Media states take a
 * longer way: they are reduced, compared with the last one and posted to the scheduler. The
 * constructor installs the callbacks and the destructor replaces them, since they sit in
 * controllers that outlive this object.
 */
#include "Store/ControllerEvents.h"

#include "Base/Scheduler.h"
#include "Models/Preferences.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/NotificationMirror.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Services/Travel/TravelController.h"
#include "Store/CompactActivityChoice.h"
#include "Store/HUDPresentation.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"
#include "Store/PrivateContentGuard.h"

#include <QtCore/QPointer>

#include <utility>

ControllerEvents::ControllerEvents(const PanelInputs &panel, Scheduler &scheduler, Controllers controllers,
                                   Policies policies, std::function<void(bool locked)> onLockChange, QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_scheduler(scheduler),
      m_controllers(controllers),
      m_policies(policies),
      m_onLockChange(std::move(onLockChange))
{
    // The callbacks hold a weak pointer, which turns null when the object is destroyed, so a copy
    // called later does nothing.
    const QPointer<ControllerEvents> self(this);

    m_controllers.media.onHUD = [self](const HUD &hud) {
        if (self)
            self->m_policies.huds.show(hud);
    };

    // Only what decides compact presence and song changes passes, once per change, and a
    // turn of the run loop after the controller published it.
    const auto deliver = [this](const MediaState &state) {
        // The comparison is on the reduced input, so a state that differs only in its artwork
        // bytes stops here.
        const CompactMediaInput input = CompactMediaInput::from(state);
        if (m_subscriptionInput == input)
            return;
        // Stored before the post, so an equal state that arrives while the task still waits is
        // dropped too. Only the last input is remembered: A, B, A posts three tasks, each with its
        // own copy.
        m_subscriptionInput = input;
        m_scheduler.post([self = QPointer<ControllerEvents>(this), input] {
            if (self)
                self->handleMediaInput(input);
        });
    };
    connect(&m_controllers.media, &MediaController::stateChanged, this, deliver);
    // The signal reports only later changes, so the current state is sent through the same path by
    // hand. Nothing is stored yet, so this first input is always posted.
    deliver(m_controllers.media.state());

    m_controllers.system.onHUD = [self](const HUD &hud) {
        if (self)
            self->m_policies.huds.show(hud);
    };
    m_controllers.activities.onHUD = [self](const HUD &hud) {
        if (!self)
            return;
        // Other HUDs from the activities pass whatever the calendar preference says; those from
        // travel below are all held back while it is off.
        if (hud.origin == HUDPresentation::calendarOrigin() && !self->m_panel.preferences().enableCalendar)
            return;
        self->m_policies.huds.show(hud);
    };
    m_controllers.travel.onHUD = [self](const HUD &hud) {
        if (self && self->m_panel.preferences().enableCalendar)
            self->m_policies.huds.show(hud);
    };
    m_controllers.activities.onRoutingEvents = [self](const QList<CalendarEvent> &events) {
        if (!self)
            return;
        // With the calendar off an empty list still goes out instead of no call at all, so that
        // events handed over earlier do not stand.
        self->m_controllers.travel.replaceEvents(self->m_panel.preferences().enableCalendar ? events
                                                                                            : QList<CalendarEvent>());
    };
    m_controllers.mirror.onNotification = [self](const PostedNotification &notification) {
        if (self)
            self->m_policies.privacy.mirror(notification);
    };
    // The answer is also no once this object is gone, not just when the privacy guard refuses.
    m_controllers.mirror.canCollect = [self] { return self && self->m_policies.privacy.answerCanCollect(); };
    m_controllers.mirror.onCollectionStopped = [self] {
        if (self)
            self->m_policies.privacy.clearMirroredContent();
    };
    m_controllers.system.onLockChange = [self](bool locked) {
        if (self)
            self->m_onLockChange(locked);
    };
}

ControllerEvents::~ControllerEvents()
{
    // The controllers go down with the store: nothing they do on the way reaches its policies.
    m_controllers.media.onHUD = nullptr;
    m_controllers.system.onHUD = nullptr;
    m_controllers.system.onLockChange = nullptr;
    m_controllers.activities.onHUD = nullptr;
    m_controllers.activities.onRoutingEvents = nullptr;
    m_controllers.travel.onHUD = nullptr;
    m_controllers.mirror.onNotification = nullptr;
    // This callback has to return an answer, and calling an empty std::function throws, so it gets
    // a fixed refusal instead of null.
    m_controllers.mirror.canCollect = [] { return false; };
    m_controllers.mirror.onCollectionStopped = nullptr;
}

void ControllerEvents::handleMediaInput(const CompactMediaInput &input)
{
    m_policies.compact.observeMedia(input);
    m_policies.peek.observe(input);
}
