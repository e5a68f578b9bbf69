#pragma once

#include "Base/Scheduler.h"
#include "Models/HUD.h"
#include "Store/UptimeDeadlines.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class Clock;
class HapticFeedback;
class MediaPeek;
class PanelInputs;
struct SystemState;

// The HUD on screen: which kinds the preferences let through, how long each kind stays, the
// haptic tap that comes with it, and the sample HUDs the settings preview. One HUD at a time;
// a new one replaces the old and restarts the time. Main thread only.
class HUDPresentation final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HUDPresentation)
public:
    // Reads the panel and the system readings from `panel`, which must outlive it; a HUD that
    // shows ends `peek`. `haptics` may be null.
    HUDPresentation(const PanelInputs &panel, const Clock &clock, const UptimeDeadlines &deadlines,
                    HapticFeedback *haptics, MediaPeek &peek, QObject *parent = nullptr);

    // Published.
    const std::optional<HUD> &hud() const { return m_hud; }

    // The preferences let a HUD of this kind and origin show.
    bool isEnabled(const HUD &hud) const;
    // Shows an enabled HUD for its kind's duration; a disabled one changes nothing.
    void show(const HUD &hud);
    // Takes the HUD off screen.
    void clear();
    // After a save: a HUD the preferences no longer let through goes at once.
    void applyPreferences();
    // The HUD on screen stays until clear().
    void cancelDeadline();
    // Seconds until the HUD on screen is cleared; none without a HUD or deadline.
    std::optional<double> remaining() const;
    // Shows the sample HUD of the kind; none on success, else why it was refused.
    std::optional<QString> preview(HUDKind kind);
    // The sample HUD of a kind, describing the system readings in `state`.
    static HUD previewSample(HUDKind kind, const SystemState &state, const QDateTime &createdAt);

    // Who raised a HUD (HUD::origin).
    static QString calendarOrigin();
    static QString mirrorOrigin();
    static QString previewOrigin();

    // Why a preview was refused.
    static QString previewUnavailableText();
    static QString previewCollapseText();
    static QString previewDisabledText();

Q_SIGNALS:
    void objectWillChange();
    void hudChanged(const std::optional<HUD> &hud);

private:
    using Instant = UptimeDeadlines::Instant;

    const PanelInputs &m_panel;
    const Clock &m_clock;
    const UptimeDeadlines &m_deadlines;
    HapticFeedback *m_haptics;
    MediaPeek &m_peek;
    std::optional<HUD> m_hud;
    ScheduledTask m_dismissal;
    std::optional<Instant> m_deadline;
};
