/*
 * Turns the preferences, the system's motion setting and the panel state into concrete animations.
 * The constructor fixes the panel duration and the reduce and instant flags, and the query methods
 * derive curves, durations and delays from them. An empty result tells the caller to change
 * without animating. Section changes go through the static sectionPresentation(), which works on
 * the values passed in and touches no object state.
 */
#include "Ui/Notch/MivoNotchMotion.h"

#include "Models/MivoPreferences.h"

#include <algorithm>

namespace {

constexpr double ContentCapAtSpeedOne = 0.12;
constexpr double SectionDurationAtSpeedOne = 0.22;

} // namespace

MivoNotchMotion::MivoNotchMotion(const MivoPreferences &preferences, bool systemReducesMotion, bool expanded,
                                 std::optional<HUDKind> hud)
    : m_speed(preferences.animationSpeed),
      m_reduce(preferences.reduceMotion || systemReducesMotion),
      m_expanded(expanded),
      m_hud(hud)
{
    // hudFlag() reads m_expanded and m_hud, so this must run after both are initialised. In an
    // expanded panel the HUD kind is withheld and has no influence on the duration.
    m_duration = MivoMotion::duration(preferences, hudFlag(), hudFlag() ? m_hud : std::nullopt);
    m_instantHUD = hudFlag() && preferences.speedChoice(m_hud) == MivoHUDSpeed::instant;
}

double MivoNotchMotion::duration() const { return m_duration; }

double MivoNotchMotion::contentCap(double animationSpeed)
{
    // A speed factor of 2 halves the cap to 0.06 seconds.
    return ContentCapAtSpeedOne / MivoMotion::speedFactor(animationSpeed);
}

double MivoAnimation::progress(double linear) const
{
    // Without a duration the value jumps once the delay is over, which is the very end.
    if (duration <= 0) {
        return linear >= 1 ? 1.0 : 0.0;
    }
    // linear covers delay and duration together. With delay 0.28 and duration 0.12, linear 0.85 is
    // 0.34 seconds in, 0.06 past the delay, so the curve is read at 0.5.
    const double elapsed = linear * (delay + duration);
    if (elapsed <= delay) {
        return 0.0;
    }
    return curve.easingCurve().valueForProgress((elapsed - delay) / duration);
}

std::optional<MivoAnimation> MivoNotchMotion::motion() const
{
    if (m_reduce || m_duration <= 0) {
        return std::nullopt;
    }
    return MivoAnimation{MivoMotion::timingFunction, m_duration, 0};
}

bool MivoNotchMotion::usesImmediateMotion() const { return m_reduce || m_instantHUD; }

std::optional<MivoAnimation> MivoNotchMotion::compactMotion() const
{
    if (m_reduce || m_duration <= 0) {
        return std::nullopt;
    }
    // The cap only shortens: at speed factor 1 a panel duration of 0.4 gives 0.12, and one of 0.05
    // stays 0.05.
    return MivoAnimation{MivoMotion::contentFadeTimingFunction, std::min(m_duration, contentCap(m_speed)), 0};
}

MivoContentTransition MivoNotchMotion::contentTransition(const MivoPanelMode &mode) const
{
    if (m_reduce) {
        return MivoContentTransition{true, std::nullopt, std::nullopt};
    }
    MivoContentTransition transition;
    transition.removal = compactMotion();
    if (!mode.expanded) {
        transition.insertion = transition.removal;
    } else if (m_duration > 0) {
        const double fade = std::min(m_duration, contentCap(m_speed));
        // Delay and fade add up to the panel duration, so the content is fully in just as the
        // panel stops: 0.4 gives a fade of 0.12 after 0.28. With no panel duration the insertion
        // stays empty and the content appears at once.
        transition.insertion = MivoAnimation{MivoMotion::contentFadeTimingFunction, fade, m_duration - fade};
    }
    return transition;
}

std::optional<MivoAnimation> MivoNotchMotion::expandedSectionMotion() const
{
    // Reduce motion alone suppresses this fade; a panel duration of zero doesn't.
    if (m_reduce) {
        return std::nullopt;
    }
    const double section = SectionDurationAtSpeedOne / MivoMotion::speedFactor(m_speed);
    return MivoAnimation{MivoMotion::contentFadeTimingFunction, std::min(section, contentCap(m_speed)), 0};
}

MivoExpandedSectionPresentation
MivoNotchMotion::sectionPresentation(const std::optional<MivoExpandedSectionPresentation> &previous,
                                     const MivoExpandedSection &target, bool immediate,
                                     const MivoExpandedSectionPermissions &permissions)
{
    MivoExpandedSectionPresentation result;
    if (previous) {
        // An unchanged target returns the previous value, so a fade under way continues instead of
        // restarting.
        result = previous->targeting(target);
    } else {
        result.active = MivoExpandedSectionIdentity{target, 0};
    }
    if (immediate) {
        result.settled = true;
        result.outgoing.reset();
    } else if (result.outgoing && !permissions.permits(result.outgoing->section, true)) {
        // Checked on each call, even for an unchanged target, so a fading section is dropped as
        // soon as its permission goes.
        result.outgoing.reset();
    }
    return result;
}
