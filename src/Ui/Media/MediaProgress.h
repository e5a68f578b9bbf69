#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

class MediaPanel;
class MiniSlider;
class QLabel;
struct MediaState;

// The item a scrub belongs to: a drag ends in a seek only while the same item still plays.
struct MediaScrubIdentity
{
    QString source;
    std::optional<QString> target;
    QString title;
    QString artist;
    QString album;
    double duration = 0; // 0 for a duration that is infinite or not a number

    bool operator==(const MediaScrubIdentity &) const = default;

    static MediaScrubIdentity of(const MediaState &state);
};

// The media surface's progress row: a position slider over the elapsed and remaining times.
// The position moves without per-second states from the media controller: while the item plays
// and the row is on screen it redraws every half second from the playback clock, and on each new
// clock sample. A drag shows the dragged position, sends nothing while it lasts and ends in one
// seek, and only when the same item still plays; a change outside a drag (the keyboard) seeks
// at once. A row that is not on screen never seeks.
class MediaProgress final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaProgress)

public:
    // The media panel must outlive the row. Locked: the slider takes no keyboard focus.
    MediaProgress(MediaPanel &media, bool locked, QWidget *parent = nullptr);
    ~MediaProgress() override;

    // The surface's hooks: it came on screen or left it; the controller published a new state.
    void setOnScreen(bool onScreen);
    void mediaStateChanged();

    // Scrubbing may act: media available, seeking supported and addressable, a valid duration.
    bool canSeek() const;
    bool acceptsSliderChanges() const { return m_acceptsSliderChanges; }
    bool scrubbing() const { return m_scrubbing; }
    double scrubTime() const { return m_scrubTime; }
    const std::optional<MediaScrubIdentity> &scrubIdentity() const { return m_scrubIdentity; }
    // Whether the half-second redraw is armed.
    bool isTimelineRunning() const { return m_timeline.isActive(); }
    // The position the row shows now, in seconds.
    double displayPosition() const { return m_displayPosition; }

    MiniSlider *slider() const { return m_slider; }
    QLabel *leadingText() const { return m_leading; }
    QLabel *trailingText() const { return m_trailing; }

    // A duration is valid when finite, above 0 and below 2^62 seconds; the usable duration is
    // the valid one or 0; clamping keeps a position within 0...usable.
    static bool isValidDuration(double duration);
    static double usableDuration(double duration);
    static double clamp(double position, double duration);
    // Slider units per second for a range ending at rangeEnd seconds, so the range fits an int.
    static double unitsPerSecond(double rangeEnd);
    static QString accessibleValue(double position, double duration);

private:
    void render();
    void reconcileTimeline();
    double elapsed() const;
    void valueChanged(int value);
    void editingBegan();
    void editingEnded();
    // The render's seek target is still the item's.
    bool targetHolds() const;

    MediaPanel &m_media;
    bool m_locked;
    bool m_onScreen = false;
    bool m_acceptsSliderChanges = false;
    bool m_scrubbing = false;
    double m_scrubTime = 0;
    std::optional<MediaScrubIdentity> m_scrubIdentity;
    std::optional<QString> m_renderTarget;
    std::optional<MediaScrubIdentity> m_lastIdentity;
    bool m_lastCanSeek = false;
    double m_units = 1000;
    double m_displayPosition = 0;
    MiniSlider *m_slider = nullptr;
    QLabel *m_leading = nullptr;
    QLabel *m_trailing = nullptr;
    ScheduledTask m_timeline;
};
