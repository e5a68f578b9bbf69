/*
 * Assembles one presence value from the panel, the peek, the compact choice and the calendar. The
 * refresh path compares it with the value held and sends no signal, the countdown signal or the
 * full one; the adopt path stores it silently. Deciding also reads the held presence, so the
 * result depends on what was taken before as well as on the current inputs.
 */
#include "Store/CompactPresenceFeed.h"

#include "Base/Published.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/CompactActivityChoice.h"
#include "Store/CompactArtwork.h"
#include "Store/MediaPeek.h"
#include "Store/PanelInputs.h"

#include <utility>

CompactPresenceFeed::CompactPresenceFeed(const PanelInputs &panel, const MediaPeek &peek,
                                         const CompactActivityChoice &compact, const CalendarActivity &calendar,
                                         CompactArtwork &artwork, QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_peek(peek),
      m_compact(compact),
      m_calendar(calendar),
      m_artwork(artwork)
{
}

CompactPresence CompactPresenceFeed::decide() const
{
    CompactPresence presence;
    // The order counts: the peek depends on the HUD, and the countdown test further down reads
    // hud, peek, activity and visible from this half-filled value.
    presence.hud = m_panel.hud();
    presence.peek = !presence.hud && m_peek.shows();
    presence.activity = m_compact.activity();
    presence.visible = m_compact.available();
    presence.hidesWhenIdle = m_compact.hidesWhenIdle();

    const MediaState &media = m_panel.mediaState();
    presence.media.available = media.available;
    presence.media.isPlaying = media.isPlaying;
    presence.media.title = media.title;
    presence.media.artist = media.artist;
    presence.media.source = media.source;
    presence.media.sourceBundleIdentifier = media.sourceBundleIdentifier;
    presence.media.artworkData = media.artworkData;

    presence.system = CompactPresence::System::of(m_panel.systemState());

    presence.timer = m_panel.timer();
    presence.event = m_panel.eventActivity();
    // The countdown falls every second. Where nothing shows it, it holds the value last shown, so
    // a tick of the activity clock that changes no text publishes nothing (and a row fading out
    // keeps its text).
    const std::optional<EventActivity> &shown = m_presence.event;
    // With the same event and phase held at 90 seconds and now at 89, a HUD on top keeps 90, so
    // the countdown makes no difference between the two values. Once the countdown shows, or the
    // event or phase differs, the current seconds pass.
    if (presence.event && !presence.showsEventCountdown() && shown && shown->event == presence.event->event
        && shown->phase == presence.event->phase)
        presence.event->remainingSeconds = shown->remainingSeconds;
    presence.calendarEnabled = m_calendar.calendarEnabled();
    presence.calendarDetailsHidden = m_calendar.calendarDetailsHidden();
    return presence;
}

void CompactPresenceFeed::adopt()
{
    m_presence = decide();
    m_artwork.follow(m_presence.media, m_panel.preferences().enableMedia);
}

void CompactPresenceFeed::refresh()
{
    CompactPresence next = decide();
    // The artwork of new bytes is none before any view redraws for them.
    m_artwork.follow(next.media, m_panel.preferences().enableMedia);
    // True only when both presences hold an event, so the dereferences below are valid. Copying
    // the one field is enough, because everything else was found equal.
    if (CompactPresence::countdownAlone(m_presence, next)) {
        Q_EMIT objectWillChange();
        m_presence.event->remainingSeconds = next.event->remainingSeconds;
        Q_EMIT compactCountdownChanged(m_presence);
        return;
    }
    publishIfChanged(this, m_presence, std::move(next), &CompactPresenceFeed::compactPresenceChanged);
}
