#pragma once

#include "Models/ActivityModels.h"
#include "Models/MediaState.h"
#include "Models/MivoEventActivity.h"
#include "Models/MivoPreferences.h"
#include "Models/SystemState.h"
#include "Store/HUDPresentation.h"
#include "Store/PanelInputs.h"

#include <QtCore/QUuid>

#include <optional>

// The panel's inputs as plain values a test sets, for a policy tested on its own.
class PlainPanelInputs : public PanelInputs
{
public:
    const MivoPreferences &preferences() const override { return prefs; }
    bool isStarted() const override { return started; }
    bool isExpanded() const override { return expanded; }
    const std::optional<MivoHUD> &hud() const override { return huds ? huds->hud() : noHUD; }
    // Follows the system state's lock unless the test decides it.
    bool isActiveAndUnlocked() const override { return activeAndUnlocked.value_or(!system.isLocked); }
    const MediaState &mediaState() const override { return media; }
    const SystemState &systemState() const override { return system; }
    const MivoTimerState &timer() const override { return timerState; }
    QUuid timerRun() const override { return run; }
    const std::optional<MivoEventActivity> &eventActivity() const override { return event; }

    MivoPreferences prefs;
    bool started = true;
    bool expanded = false;
    std::optional<bool> activeAndUnlocked;
    // The HUD shown, when the test runs a presentation of HUDs; none otherwise.
    const HUDPresentation *huds = nullptr;
    std::optional<MivoHUD> noHUD;
    MediaState media;
    SystemState system;
    MivoTimerState timerState;
    QUuid run = QUuid::createUuid();
    std::optional<MivoEventActivity> event;
};
