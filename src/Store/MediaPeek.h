#pragma once

#include "Base/Scheduler.h"
#include "Store/CompactMediaInput.h"
#include "Store/UptimeDeadlines.h"

#include <QtCore/QObject>

#include <functional>
#include <optional>

class PanelInputs;
struct Preferences;

// The song-change peek: a short look at a new song in the collapsed panel, for the duration the
// preferences give. Another source, another item or, without item identifiers, other metadata
// counts as a new song; the first item after media became available does not. Each peek has a
// revision, so the wake-up of an ended peek never ends a later one. Main thread only.
class MediaPeek final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPeek)
public:
    // Reads the panel it peeks into and what plays from `panel`, which must outlive it;
    // `mediaShows` tells whether media shows in the compact panel (not dismissed).
    MediaPeek(const PanelInputs &panel, const UptimeDeadlines &deadlines, std::function<bool()> mediaShows,
              QObject *parent = nullptr);

    // Published: a peek began and has not ended.
    bool isVisible() const { return m_visible; }
    // A peek may show now: started, the session active and unlocked, media and the peek switch
    // on, the panel collapsed without a HUD, and media showing in the compact panel.
    bool mayPresent() const;
    // The peek shows now.
    bool shows() const;
    // Seconds left of the peek; none without one.
    std::optional<double> remaining() const;

    // Media as the store's subscription delivers it; a new song starts a peek.
    void observe(const CompactMediaInput &input);
    void dismiss();
    // Ends the peek; what plays now is the baseline, not a change of song.
    void reset();
    // Ends the peek and forgets what played.
    void forget();
    // After a save: another source of media is a new baseline; otherwise a peek that may no
    // longer show ends.
    void applyPreferences(const Preferences &old, const Preferences &next);

Q_SIGNALS:
    void objectWillChange();
    void mediaPeekVisibleChanged(bool mediaPeekVisible);

private:
    using Instant = UptimeDeadlines::Instant;

    void setVisible(bool visible);
    CompactMediaInput currentInput() const;

    const PanelInputs &m_panel;
    const UptimeDeadlines &m_deadlines;
    std::function<bool()> m_mediaShows;
    bool m_visible = false;
    // What played when last observed: the baseline for the next change of song.
    std::optional<CompactMediaInput> m_input;
    ScheduledTask m_task;
    quint64 m_revision = 0;
    std::optional<Instant> m_deadline;
};
