/*
 * Turns the preferences and panel state given at construction into curves, durations and delays.
 * The constructor copies what it needs and the queries only read those copies, so an instance
 * doesn't follow later preference changes. Section presentation is separate: it is static and
 * works from the previous result its caller passes in.
 */
#include "Ui/Notch/NotchMotion.h"

#include "Models/Preferences.h"

#include <algorithm>

namespace {

constexpr double ContentCapAtSpeedOne = 0.12;
constexpr double SectionDurationAtSpeedOne = 0.22;

} // namespace

NotchMotion::NotchMotion(const Preferences &preferences, bool systemReducesMotion, bool expanded,
                         std::optional<HUDKind> hud)
    : m_speed(preferences.animationSpeed),
      m_reduce(preferences.reduceMotion || systemReducesMotion),
      m_expanded(expanded),
      m_hud(hud)
{
    // Set in the body because hudFlag() reads m_expanded and m_hud, which are declared after
    // m_duration and so would still be uninitialised in its initialiser.
    m_duration = Motion::duration(preferences, hudFlag(), hudFlag() ? m_hud : std::nullopt);
    m_instantHUD = hudFlag() && preferences.speedChoice(m_hud) == HUDSpeed::instant;
}

double NotchMotion::duration() const { return m_duration; }

double NotchMotion::contentCap(double animationSpeed)
{
    return ContentCapAtSpeedOne / Motion::speedFactor(animationSpeed);
}

double Animation::progress(double linear) const
{
    // Without a duration the value jumps once the delay is over, which is the very end.
    if (duration <= 0) {
        return linear >= 1 ? 1.0 : 0.0;
    }
    // With delay 0.18 and duration 0.12, linear 0.5 is 0.15 s in and still gives 0; linear 0.8 is
    // 0.24 s in, halfway along the curve.
    const double elapsed = linear * (delay + duration);
    if (elapsed <= delay) {
        return 0.0;
    }
    return curve.easingCurve().valueForProgress((elapsed - delay) / duration);
}

std::optional<Animation> NotchMotion::motion() const
{
    if (m_reduce || m_duration <= 0) {
        return std::nullopt;
    }
    return Animation{Motion::timingFunction, m_duration, 0};
}

bool NotchMotion::usesImmediateMotion() const { return m_reduce || m_instantHUD; }

std::optional<Animation> NotchMotion::compactMotion() const
{
    if (m_reduce || m_duration <= 0) {
        return std::nullopt;
    }
    return Animation{Motion::contentFadeTimingFunction, std::min(m_duration, contentCap(m_speed)), 0};
}

ContentTransition NotchMotion::contentTransition(const PanelMode &mode) const
{
    if (m_reduce) {
        return ContentTransition{true, std::nullopt, std::nullopt};
    }
    ContentTransition transition;
    transition.removal = compactMotion();
    if (!mode.expanded) {
        transition.insertion = transition.removal;
    } else if (m_duration > 0) {
        const double fade = std::min(m_duration, contentCap(m_speed));
        // The delay makes the fade end together with the panel motion: a duration of 0.3 with a
        // cap of 0.12 waits 0.18. A duration below the cap gives no delay.
        transition.insertion = Animation{Motion::contentFadeTimingFunction, fade, m_duration - fade};
    }
    return transition;
}

std::optional<Animation> NotchMotion::expandedSectionMotion() const
{
    // Unlike motion(), this ignores m_duration, so sections still fade when the panel's own
    // duration is zero.
    if (m_reduce) {
        return std::nullopt;
    }
    const double section = SectionDurationAtSpeedOne / Motion::speedFactor(m_speed);
    return Animation{Motion::contentFadeTimingFunction, std::min(section, contentCap(m_speed)), 0};
}

ExpandedSectionPresentation NotchMotion::sectionPresentation(const std::optional<ExpandedSectionPresentation> &previous,
                                                             const ExpandedSection &target, bool immediate,
                                                             const ExpandedSectionPermissions &permissions)
{
    ExpandedSectionPresentation result;
    if (previous) {
        result = previous->targeting(target);
    } else {
        result.active = ExpandedSectionIdentity{target, 0};
    }
    // Immediate motion drops the outgoing section whatever its permission; otherwise a permitted
    // one stays to fade out. The target itself isn't checked here.
    if (immediate) {
        result.settled = true;
        result.outgoing.reset();
    } else if (result.outgoing && !permissions.permits(result.outgoing->section, true)) {
        result.outgoing.reset();
    }
    return result;
}
