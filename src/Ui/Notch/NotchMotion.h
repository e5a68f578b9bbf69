#pragma once

#include "Models/HUD.h"
#include "Ui/Common/Motion.h"
#include "Ui/Notch/PanelPresentation.h"

#include <optional>

struct Preferences;

// One animation: a curve over a duration, started after a delay (seconds).
struct Animation
{
    Motion::CubicBezier curve;
    double duration = 0;
    double delay = 0;

    // The eased value at linear, the share (0...1) of delay plus duration gone by: 0 through
    // the delay, then along the curve.
    double progress(double linear) const;

    bool operator==(const Animation &) const = default;
};

// How panel content of one mode enters and leaves. identity: inserted and removed at once.
// A missing insertion or removal animation means that side changes without animation.
struct ContentTransition
{
    bool identity = false;
    std::optional<Animation> insertion;
    std::optional<Animation> removal;

    bool operator==(const ContentTransition &) const = default;
};

// The notch view's motion rules for one state of the panel: how the panel, the compact modes,
// the panel content and the expanded sections animate, and when all of it is immediate. Pure;
// built afresh from the store's state each time it is asked.
class NotchMotion final
{
public:
    // hud: the kind of the HUD the store shows, if any.
    NotchMotion(const Preferences &preferences, bool systemReducesMotion, bool expanded, std::optional<HUDKind> hud);

    // The reduce-motion preference or the system setting.
    bool reducesMotion() const { return m_reduce; }
    // A HUD shows in the collapsed panel: its speed decides the durations.
    bool hudFlag() const { return !m_expanded && m_hud.has_value(); }
    // The panel duration d in seconds, before reduce motion.
    double duration() const;
    // Longest content fade in seconds: 0.12 divided by the clamped animation speed.
    static double contentCap(double animationSpeed);

    // The panel itself (expanding, collapsing, HUDs and the peek, the idle fade).
    std::optional<Animation> motion() const;
    // Reduce motion, or an "instant" HUD in the collapsed panel.
    bool usesImmediateMotion() const;
    // Switches between compact modes.
    std::optional<Animation> compactMotion() const;
    // The cross-fade of panel content of mode. The expanded content fades in during the last
    // part of the panel motion and leaves as compact content does.
    ContentTransition contentTransition(const PanelMode &mode) const;
    // Cross-fades between sections of the expanded panel.
    std::optional<Animation> expandedSectionMotion() const;

    // The section presentation after the panel's state moved to target: the previous one
    // (none at first display) retargeted, settled under immediate motion, and without an
    // outgoing section that may no longer be drawn.
    static ExpandedSectionPresentation sectionPresentation(const std::optional<ExpandedSectionPresentation> &previous,
                                                           const ExpandedSection &target, bool immediate,
                                                           const ExpandedSectionPermissions &permissions);

private:
    double m_speed;
    double m_duration;
    bool m_reduce;
    bool m_expanded;
    std::optional<HUDKind> m_hud;
    bool m_instantHUD;
};
