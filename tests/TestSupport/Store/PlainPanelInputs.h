#pragma once

#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Store/HUDPresentation.h"
#include "Store/PanelInputs.h"

#include <QtCore/QUuid>

#include <optional>

// The panel's inputs as plain values a test sets, for a policy tested on its own.
class PlainPanelInputs : public PanelInputs
{
public:
    const Preferences &preferences() const override { return prefs; }
    bool isStarted() const override { return started; }
    bool isExpanded() const override { return expanded; }
    const std::optional<HUD> &hud() const override { return huds ? huds->hud() : noHUD; }
    // Follows the system state's lock unless the test decides it.
    bool isActiveAndUnlocked() const override { return activeAndUnlocked.value_or(!system.isLocked); }
    const MediaState &mediaState() const override { return media; }
    const SystemState &systemState() const override { return system; }
    const TimerState &timer() const override { return timerState; }
    QUuid timerRun() const override { return run; }
    const std::optional<EventActivity> &eventActivity() const override { return event; }

    Preferences prefs;
    bool started = true;
    bool expanded = false;
    std::optional<bool> activeAndUnlocked;
    // The HUD shown, when the test runs a presentation of HUDs; none otherwise.
    const HUDPresentation *huds = nullptr;
    std::optional<HUD> noHUD;
    MediaState media;
    SystemState system;
    TimerState timerState;
    QUuid run = QUuid::createUuid();
    std::optional<EventActivity> event;
};
