/*
 * Answers what the collapsed panel shows by working out each activity's candidate afresh from the
 * panel's current state and comparing it with stored ones. Dismissals, the restored item and the
 * dismiss token each hold a copy of a candidate and count only while it equals the current one, so
 * a new track or timer run overrides them without any cleanup. Media passes one more gate, a
 * visibility flag that reconcileMedia sets and that a scheduled wake-up clears when a pause has
 * lasted long enough. To dismiss or restore, a caller first fetches a target token and then hands
 * it back.
 */
#include "Store/CompactActivityChoice.h"

#include "Base/Json.h"
#include "Base/Published.h"
#include "Models/ActivityModels.h"
#include "Models/EventActivity.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"

#include <algorithm>

namespace {

// The order of the list and of the fallback in activity(). The clock is absent because it is what
// remains when none of these is visible.
constexpr CompactActivity ChoiceOrder[] = {CompactActivity::media, CompactActivity::timer, CompactActivity::calendar};

} // namespace

CompactActivityChoice::CompactActivityChoice(const PanelInputs &panel, const UptimeDeadlines &deadlines,
                                             MediaPeek &peek, QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_deadlines(deadlines),
      m_peek(peek)
{
}

void CompactActivityChoice::setMediaVisible(bool visible)
{
    publishIfChanged(this, m_mediaVisible, visible, &CompactActivityChoice::compactMediaVisibleChanged);
}

void CompactActivityChoice::setDismissals(const QList<Dismissal> &dismissals)
{
    // Callers edit a copy of the list and pass it here; changing m_dismissals in place would leave
    // no difference to detect and so nothing to announce.
    publishIfChanged(this, m_dismissals, dismissals, &CompactActivityChoice::compactDismissalsChanged);
}

// --- The choice

bool CompactActivityChoice::isAvailable(CompactActivity activity) const
{
    const Preferences &preferences = m_panel.preferences();
    switch (activity) {
    case CompactActivity::media:
        return preferences.enableMedia && m_mediaVisible && m_panel.mediaState().available;
    case CompactActivity::calendar:
        return preferences.enableCalendar && m_panel.eventActivity().has_value();
    case CompactActivity::timer:
        return preferences.enableTimer && m_panel.timer().remaining > 0;
    case CompactActivity::clock:
        // The clock is never available, so it has no candidate and cannot be dismissed.
        return false;
    }
    return false;
}

std::optional<CompactActivityChoice::Candidate> CompactActivityChoice::candidate(CompactActivity activity) const
{
    if (!isAvailable(activity))
        return std::nullopt;
    Candidate candidate;
    candidate.activity = activity;
    switch (activity) {
    case CompactActivity::media: {
        const MediaState &state = m_panel.mediaState();
        // An item identifier counts only together with its source. If either is missing or empty,
        // the shown texts identify the track instead.
        if (state.contentItemIdentifier && !state.contentItemIdentifier->isEmpty()
            && !state.sourceBundleIdentifier.isEmpty()) {
            candidate.identity = Candidate::Identity::media;
            candidate.source = state.sourceBundleIdentifier;
            candidate.item = *state.contentItemIdentifier;
        } else {
            candidate.identity = Candidate::Identity::metadata;
            candidate.source = state.sourceBundleIdentifier.isEmpty() ? state.source : state.sourceBundleIdentifier;
            candidate.title = CompactMediaInput::asShown(state.title);
            candidate.artist = CompactMediaInput::asShown(state.artist);
            candidate.album = CompactMediaInput::asShown(state.album);
        }
        return candidate;
    }
    case CompactActivity::calendar: {
        const EventActivity &event = *m_panel.eventActivity();
        candidate.identity = Candidate::Identity::calendar;
        candidate.eventID = event.event.id;
        candidate.eventStart = event.event.start;
        return candidate;
    }
    case CompactActivity::timer:
        candidate.identity = Candidate::Identity::timer;
        candidate.timerRun = m_panel.timerRun();
        return candidate;
    case CompactActivity::clock:
        break;
    }
    return std::nullopt;
}

bool CompactActivityChoice::isVisible(CompactActivity activity) const
{
    if (!isAvailable(activity))
        return false;
    const auto dismissal = std::find_if(m_dismissals.cbegin(), m_dismissals.cend(),
                                        [&](const Dismissal &d) { return d.candidate.activity == activity; });
    if (dismissal == m_dismissals.cend())
        return true;
    // A dismissal hides only the item it was made for.
    return candidate(activity) != dismissal->candidate;
}

QList<CompactActivity> CompactActivityChoice::available() const
{
    QList<CompactActivity> visible;
    for (const CompactActivity activity : ChoiceOrder) {
        if (isVisible(activity))
            visible.append(activity);
    }
    return visible;
}

QList<CompactActivity> CompactActivityChoice::dismissed() const
{
    // Dismissals of items that are no longer current stay stored but are left out here. Comparing
    // through candidate() rather than isVisible() is what lets a dismissed item be recognised.
    QList<CompactActivity> dismissed;
    for (const Dismissal &d : m_dismissals) {
        if (candidate(d.candidate.activity) == d.candidate)
            dismissed.append(d.candidate.activity);
    }
    return dismissed;
}

CompactActivity CompactActivityChoice::activity() const
{
    // What the user brought back stays in front while it still shows the same item.
    if (m_restored) {
        // When the item changes, the choice falls through to the preference, but m_restored is
        // kept, so the same item takes the front again if it returns before a dismissal or reset
        // clears it.
        const CompactActivity restored = m_restored->activity;
        if (candidate(restored) == m_restored && isVisible(restored))
            return restored;
    }
    CompactActivity preferred;
    // Text that names no activity, or one that is not visible now, falls through to the fixed
    // order.
    if (fromString(m_panel.preferences().compactActivity, &preferred) && isVisible(preferred))
        return preferred;
    for (const CompactActivity activity : ChoiceOrder) {
        if (isVisible(activity))
            return activity;
    }
    return CompactActivity::clock;
}

bool CompactActivityChoice::hidesWhenIdle() const
{
    return m_panel.preferences().hideWhenIdle && !m_panel.isExpanded() && !m_panel.hud() && !m_peek.shows()
        && activity() == CompactActivity::clock;
}

// --- Dismissing and restoring

bool CompactActivityChoice::mayEditPresentation() const
{
    return m_panel.isStarted() && m_panel.isActiveAndUnlocked() && !m_panel.hud();
}

std::optional<CompactActivityChoice::Candidate> CompactActivityChoice::dismissCandidate() const
{
    if (!mayEditPresentation() || m_panel.isExpanded())
        return std::nullopt;
    // The peek shows media whatever the compact choice is.
    return candidate(m_peek.shows() ? CompactActivity::media : activity());
}

std::optional<CompactActivity> CompactActivityChoice::dismissActivity() const
{
    const std::optional<Candidate> candidate = dismissCandidate();
    return candidate ? std::optional(candidate->activity) : std::nullopt;
}

std::optional<QString> CompactActivityChoice::dismissTarget()
{
    const std::optional<Candidate> candidate = dismissCandidate();
    if (!candidate) {
        m_target.reset();
        return std::nullopt;
    }
    // The token stays the same as long as the candidate does, so repeated calls for one track
    // agree; the next track gets a new token, and the old one stops working.
    if (!m_target || m_target->first != *candidate)
        m_target = std::pair(*candidate, Json::uuidText(QUuid::createUuid()));
    return m_target->second;
}

bool CompactActivityChoice::dismiss(const QString &target)
{
    // Asking for the target again renews the token if the item has changed since it was handed
    // out. A press meant for the previous track then fails the comparison instead of dismissing
    // the new one.
    const std::optional<QString> current = dismissTarget();
    if (!current || *current != target)
        return false;
    const std::optional<Candidate> candidate = dismissCandidate();
    if (!candidate)
        return false;

    // Token, restored item and peek are settled before setDismissals announces the change, so a
    // listener that reads back sees the finished state. The candidate was copied before the peek
    // ends, because dismissCandidate() depends on whether the peek shows.
    m_target.reset();
    m_restored.reset();
    if (candidate->activity == CompactActivity::media)
        m_peek.dismiss();

    // One dismissal per activity: the newest replaces an older one.
    QList<Dismissal> dismissals = m_dismissals;
    dismissals.removeIf([&](const Dismissal &d) { return d.candidate.activity == candidate->activity; });
    dismissals.append(Dismissal{*candidate, Json::uuidText(QUuid::createUuid())});
    setDismissals(dismissals);
    return true;
}

std::optional<CompactActivityChoice::Dismissal> CompactActivityChoice::restoration() const
{
    // Unlike dismissing, restoring is also possible while the panel is expanded.
    if (!mayEditPresentation())
        return std::nullopt;
    // Walks from the newest dismissal back, skipping items that are no longer current. With a
    // track dismissed first and a timer run second, the timer is offered; once that run is over,
    // the track is offered.
    for (auto it = m_dismissals.crbegin(); it != m_dismissals.crend(); ++it) {
        if (candidate(it->candidate.activity) == it->candidate)
            return *it;
    }
    return std::nullopt;
}

std::optional<CompactActivity> CompactActivityChoice::restoreActivity() const
{
    const std::optional<Dismissal> restoration = this->restoration();
    return restoration ? std::optional(restoration->candidate.activity) : std::nullopt;
}

std::optional<QString> CompactActivityChoice::restoreTarget() const
{
    const std::optional<Dismissal> restoration = this->restoration();
    return restoration ? std::optional(restoration->token) : std::nullopt;
}

bool CompactActivityChoice::restore(const QString &target)
{
    const std::optional<Dismissal> restoration = this->restoration();
    if (!restoration || restoration->token != target)
        return false;

    // Removing the dismissal alone would only make the item visible again. Remembering it here
    // also puts it ahead of the preference: with the timer preferred, a restored track is still
    // what activity() returns.
    m_restored = restoration->candidate;
    m_target.reset();
    QList<Dismissal> dismissals = m_dismissals;
    dismissals.removeIf([&](const Dismissal &d) { return d.token == target; });
    setDismissals(dismissals);
    return true;
}

void CompactActivityChoice::applyPreferences(const Preferences &old, const Preferences &next)
{
    // Another preferred activity clears everything, so the single switches need no look. Otherwise
    // only the activities whose switch changed are cleared: toggling the timer leaves a dismissed
    // track dismissed.
    if (next.compactActivity != old.compactActivity) {
        resetDismissals(std::nullopt);
        return;
    }
    QList<CompactActivity> switched;
    if (next.enableMedia != old.enableMedia)
        switched.append(CompactActivity::media);
    if (next.enableTimer != old.enableTimer)
        switched.append(CompactActivity::timer);
    if (next.enableCalendar != old.enableCalendar)
        switched.append(CompactActivity::calendar);
    if (!switched.isEmpty())
        resetDismissals(switched);
}

void CompactActivityChoice::resetDismissals(const std::optional<QList<CompactActivity>> &activities)
{
    const auto affected = [&](CompactActivity activity) { return !activities || activities->contains(activity); };
    m_target.reset();
    if (m_restored && affected(m_restored->activity))
        m_restored.reset();
    QList<Dismissal> kept = m_dismissals;
    kept.removeIf([&](const Dismissal &d) { return affected(d.candidate.activity); });
    setDismissals(kept);
}

void CompactActivityChoice::forgetDismissals()
{
    m_target.reset();
    m_restored.reset();
    if (!m_dismissals.isEmpty())
        setDismissals({});
}

// --- Media presence

void CompactActivityChoice::observeMedia(const CompactMediaInput &input) { reconcileMedia(input != m_idleInput); }

void CompactActivityChoice::hideMedia()
{
    // With the input forgotten, the next reconcile that finds media available treats it as new and
    // starts any pause from that moment.
    cancelMediaDeadline();
    m_idleInput.reset();
    m_pausedAt.reset();
    setMediaVisible(false);
}

void CompactActivityChoice::reconcileMedia(bool resetGrace)
{
    const Preferences &preferences = m_panel.preferences();
    const CompactMediaInput input = CompactMediaInput::from(m_panel.mediaState());
    if (!m_panel.isStarted() || !preferences.enableMedia || !input.available) {
        hideMedia();
        return;
    }

    // Only new input or an explicit reset moves the start of the pause. Calls with unchanged input
    // keep it, so they cannot stretch the delay: paused at second 100 with a delay of 30, a call
    // at 120 still aims for 130.
    if (resetGrace || input != m_idleInput) {
        m_idleInput = input;
        m_pausedAt = input.playing ? std::nullopt : std::optional(m_deadlines.now());
    }
    // The start of the pause is kept here. If hiding paused media is switched on later, the delay
    // counts from the pause itself and may already be over.
    if (input.playing || !preferences.hidePausedMedia) {
        cancelMediaDeadline();
        setMediaVisible(true);
        return;
    }

    if (!m_pausedAt)
        m_pausedAt = m_deadlines.now();
    const Instant deadline = *m_pausedAt + UptimeDeadlines::seconds(preferences.pausedMediaDelay);
    // Reaching the deadline exactly is enough, so a wake-up that arrives on time hides the media
    // instead of scheduling another.
    if (m_deadlines.now() >= deadline) {
        cancelMediaDeadline();
        setMediaVisible(false);
        return;
    }

    setMediaVisible(true);
    // A wake-up already pending for this deadline is left alone; a changed delay gives another
    // deadline and replaces it.
    if (m_idleTask.isActive() && m_idleDeadline == deadline)
        return;
    // Cancelling must come before the two assignments below, since it clears the deadline and
    // raises the revision that the new wake-up captures.
    cancelMediaDeadline();
    m_idleDeadline = deadline;
    const quint64 revision = m_idleRevision;
    m_idleTask = m_deadlines.wakeAt(deadline, [this, revision] {
        if (!m_panel.isStarted() || m_idleRevision != revision)
            return;
        // The spent task and its deadline are cleared first, so reconcileMedia cannot take them
        // for a pending wake-up and can schedule a new one if the deadline has moved.
        m_idleTask = ScheduledTask();
        m_idleDeadline.reset();
        reconcileMedia(false);
    });
}

void CompactActivityChoice::cancelMediaDeadline()
{
    // Raising the revision turns a callback that still arrives after the cancellation into one
    // that does nothing.
    ++m_idleRevision;
    m_idleTask.cancel();
    m_idleDeadline.reset();
}
