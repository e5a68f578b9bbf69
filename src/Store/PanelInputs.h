#pragma once

#include "Models/HUD.h"

#include <QtCore/QUuid>

#include <optional>

struct MediaState;
struct EventActivity;
struct Preferences;
struct TimerState;
struct SystemState;

// What the panel's policies (the compact choice, the song-change peek, the HUDs) read to decide:
// the state of the panel they decide for and the published state of the services behind it.
// The store answers for the running application; a test answers with plain values. Every read
// gives the value in force now.
class PanelInputs
{
public:
    // --- The panel
    virtual const Preferences &preferences() const = 0;
    virtual bool isStarted() const = 0;
    virtual bool isExpanded() const = 0;
    virtual const std::optional<HUD> &hud() const = 0;
    // The login session is the active one and the screen is not locked.
    virtual bool isActiveAndUnlocked() const = 0;

    // --- What the services publish
    virtual const MediaState &mediaState() const = 0;
    virtual const SystemState &systemState() const = 0;
    virtual const TimerState &timer() const = 0;
    // Tells one timer run from the next.
    virtual QUuid timerRun() const = 0;
    virtual const std::optional<EventActivity> &eventActivity() const = 0;

protected:
    PanelInputs() = default;
    ~PanelInputs() = default;
    PanelInputs(const PanelInputs &) = default;
    PanelInputs &operator=(const PanelInputs &) = default;
};
