/*
 * Watches media deliveries for a change of song and keeps a timed peek on for each one. observe()
 * compares a delivery with the baseline in m_input, publishes the peek and sets a wake-up at its
 * deadline. The peek ends through that wake-up or through dismiss(), which reset() and forget()
 * build on.
 */
#include "Store/MediaPeek.h"

#include "Base/Published.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Store/PanelInputs.h"

#include <algorithm>

MediaPeek::MediaPeek(const PanelInputs &panel, const UptimeDeadlines &deadlines, std::function<bool()> mediaShows,
                     QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_deadlines(deadlines),
      m_mediaShows(std::move(mediaShows))
{
}

void MediaPeek::setVisible(bool visible)
{
    publishIfChanged(this, m_visible, visible, &MediaPeek::mediaPeekVisibleChanged);
}

CompactMediaInput MediaPeek::currentInput() const { return CompactMediaInput::from(m_panel.mediaState()); }

bool MediaPeek::mayPresent() const
{
    const Preferences &preferences = m_panel.preferences();
    return m_panel.isStarted() && m_panel.isActiveAndUnlocked() && preferences.enableMedia
        && preferences.peekOnSongChange && !m_panel.isExpanded() && !m_panel.hud() && m_mediaShows && m_mediaShows();
}

void MediaPeek::observe(const CompactMediaInput &input)
{
    // A late delivery: the controller has moved on since.
    if (input != currentInput())
        return;

    const std::optional<CompactMediaInput> previous = m_input;
    // The baseline moves even when no peek may show. If the song goes from A to B while the panel
    // is expanded, collapsing it later doesn't bring up a peek for B.
    m_input = input;
    if (!mayPresent() || !input.available || !input.playing) {
        dismiss();
        return;
    }
    // The first item after media became available is no change of song.
    if (!previous || !previous->available)
        return;

    // Identifiers decide only when both sides have one; if either is missing or empty, a
    // difference in title, artist or album counts.
    bool changed;
    if (previous->source != input.source)
        changed = true;
    else if (previous->item && !previous->item->isEmpty() && input.item && !input.item->isEmpty())
        changed = previous->item != input.item;
    else
        changed = previous->title != input.title || previous->artist != input.artist || previous->album != input.album;
    if (!changed)
        return;

    // Ending the old peek first gives a second song its full duration. The revision is read after
    // this, since dismiss() advances it.
    dismiss();
    setVisible(true);
    const quint64 revision = m_revision;
    const Instant deadline = m_deadlines.now() + UptimeDeadlines::seconds(m_panel.preferences().mediaPeekDuration);
    m_deadline = deadline;
    m_task = m_deadlines.wakeAt(deadline, [this, revision] {
        if (m_revision != revision)
            return;
        m_task = ScheduledTask();
        m_deadline.reset();
        setVisible(false);
    });
}

bool MediaPeek::shows() const
{
    const MediaState &state = m_panel.mediaState();
    return m_visible && mayPresent() && state.available && state.isPlaying;
}

std::optional<double> MediaPeek::remaining() const
{
    if (!shows() || !m_deadline)
        return std::nullopt;
    // Zero covers a deadline that has passed before its wake-up ran.
    return std::max(0.0, UptimeDeadlines::toSeconds(*m_deadline - m_deadlines.now()));
}

void MediaPeek::dismiss()
{
    ++m_revision;
    m_task.cancel();
    m_deadline.reset();
    setVisible(false);
}

void MediaPeek::reset()
{
    dismiss();
    m_input = currentInput();
}

void MediaPeek::forget()
{
    dismiss();
    m_input.reset();
}

// mayPresent() reads the panel's preferences, not `next`, so `next` must already be in force
// there.
void MediaPeek::applyPreferences(const Preferences &old, const Preferences &next)
{
    if (next.peekOnSongChange != old.peekOnSongChange || next.enableMedia != old.enableMedia
        || next.enablePrivateAPIs != old.enablePrivateAPIs || next.allowAppleScript != old.allowAppleScript
        || next.preferredMusicApp != old.preferredMusicApp)
        reset();
    else if (!mayPresent())
        dismiss();
}
