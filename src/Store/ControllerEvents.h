#pragma once

#include "Store/CompactMediaInput.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

class ActivityController;
class CompactActivityChoice;
class HUDPresentation;
class MediaController;
class MediaPeek;
class NotificationMirror;
class PanelInputs;
class PrivateContentGuard;
class Scheduler;
class SystemController;
class TravelController;

// Hands what the controllers report through their callbacks to the store's policies: their HUDs
// to the presentation (the calendar's and time to leave's only while the calendar is on), the
// calendar's routing events to time to leave, the notification mirror's collection to the privacy
// guard, a change of the lock to `onLockChange`; and each change of what plays that decides
// compact presence and song changes to the compact choice and the peek. Made once the policies
// exist; going, it drops every callback it set, so nothing a controller does later reaches them.
// Main thread only.
class ControllerEvents final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControllerEvents)
public:
    // The controllers whose callbacks it sets.
    struct Controllers
    {
        MediaController &media;
        SystemController &system;
        ActivityController &activities;
        TravelController &travel;
        NotificationMirror &mirror;
    };
    // The policies it hands their events to.
    struct Policies
    {
        HUDPresentation &huds;
        PrivateContentGuard &privacy;
        CompactActivityChoice &compact;
        MediaPeek &peek;
    };

    // Reads the preferences from `panel`. Everything given must outlive it.
    ControllerEvents(const PanelInputs &panel, Scheduler &scheduler, Controllers controllers, Policies policies,
                     std::function<void(bool locked)> onLockChange, QObject *parent = nullptr);
    ~ControllerEvents() override;

private:
    void handleMediaInput(const CompactMediaInput &input);

    const PanelInputs &m_panel;
    Scheduler &m_scheduler;
    Controllers m_controllers;
    Policies m_policies;
    std::function<void(bool)> m_onLockChange;
    // The last media input the subscription passed on; equal inputs are dropped.
    std::optional<CompactMediaInput> m_subscriptionInput;
};
