#pragma once

#include "Models/MivoHUD.h"
#include "Ui/Common/MivoMotion.h"
#include "Ui/Notch/MivoPanelPresentation.h"

#include <optional>

struct MivoPreferences;

// One animation: a curve over a duration, started after a delay (seconds).
struct MivoAnimation
{
    MivoMotion::CubicBezier curve;
    double duration = 0;
    double delay = 0;

    // The eased value at linear, the share (0...1) of delay plus duration gone by: 0 through
    // the delay, then along the curve.
    double progress(double linear) const;

    bool operator==(const MivoAnimation &) const = default;
};

// How panel content of one mode enters and leaves. identity: inserted and removed at once.
// A missing insertion or removal animation means that side changes without animation.
struct MivoContentTransition
{
    bool identity = false;
    std::optional<MivoAnimation> insertion;
    std::optional<MivoAnimation> removal;

    bool operator==(const MivoContentTransition &) const = default;
};

// The notch view's motion rules for one state of the panel: how the panel, the compact modes,
// the panel content and the expanded sections animate, and when all of it is immediate. Pure;
// built afresh from the store's state each time it is asked.
class MivoNotchMotion final
{
public:
    // hud: the kind of the HUD the store shows, if any.
    MivoNotchMotion(const MivoPreferences &preferences, bool systemReducesMotion, bool expanded,
                    std::optional<HUDKind> hud);

    // The reduce-motion preference or the system setting.
    bool reducesMotion() const { return m_reduce; }
    // A HUD shows in the collapsed panel: its speed decides the durations.
    bool hudFlag() const { return !m_expanded && m_hud.has_value(); }
    // The panel duration d in seconds, before reduce motion.
    double duration() const;
    // Longest content fade in seconds: 0.12 divided by the clamped animation speed.
    static double contentCap(double animationSpeed);

    // The panel itself (expanding, collapsing, HUDs and the peek, the idle fade).
    std::optional<MivoAnimation> motion() const;
    // Reduce motion, or an "instant" HUD in the collapsed panel.
    bool usesImmediateMotion() const;
    // Switches between compact modes.
    std::optional<MivoAnimation> compactMotion() const;
    // The cross-fade of panel content of mode. The expanded content fades in during the last
    // part of the panel motion and leaves as compact content does.
    MivoContentTransition contentTransition(const MivoPanelMode &mode) const;
    // Cross-fades between sections of the expanded panel.
    std::optional<MivoAnimation> expandedSectionMotion() const;

    // The section presentation after the panel's state moved to target: the previous one
    // (none at first display) retargeted, settled under immediate motion, and without an
    // outgoing section that may no longer be drawn.
    static MivoExpandedSectionPresentation
    sectionPresentation(const std::optional<MivoExpandedSectionPresentation> &previous,
                        const MivoExpandedSection &target, bool immediate,
                        const MivoExpandedSectionPermissions &permissions);

private:
    double m_speed;
    double m_duration;
    bool m_reduce;
    bool m_expanded;
    std::optional<HUDKind> m_hud;
    bool m_instantHUD;
};
