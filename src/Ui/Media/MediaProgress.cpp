/*
 * Maps the playback position in seconds onto an integer slider and turns slider input back into
 * seeks. render() alone writes the slider's range and value, and it records the scale and the seek
 * target that the input handlers later use. A drag passes through editingBegan(), valueChanged()
 * and editingEnded(), which share the dragged time and the identity of the item it began on.
 * Before acting, each handler checks that this target, and during a drag this identity, still
 * match the panel's state. No input acts until setOnScreen(true) has been called.
 */
#include "Ui/Media/MediaProgress.h"

#include "Base/Scheduler.h"
#include "Models/PlaybackClock.h"
#include "Store/MediaPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/MiniSlider.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PlainLabel.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double DurationLimit = 4611686018427387904.0; // 2^62 seconds
// Keyboard steps of the slider, in seconds.
constexpr double SingleStep = 5;
constexpr double PageStep = 30;

} // namespace

MediaScrubIdentity MediaScrubIdentity::of(const MediaState &state)
{
    // NaN is not equal to itself, so a raw NaN duration would make every state look like another
    // item and drop the drag each time. Storing 0 keeps such an item equal to itself.
    return {state.sourceBundleIdentifier,
            state.seekTarget,
            state.title,
            state.artist,
            state.album,
            std::isfinite(state.duration) ? state.duration : 0.0};
}

MediaProgress::MediaProgress(MediaPanel &media, bool locked, QWidget *parent)
    : QWidget(parent),
      m_media(media),
      m_locked(locked)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = LayoutRows::column(1, this);
    m_slider = new MiniSlider(this);
    // TabFocus lets the keyboard reach the slider without a click on it taking the focus.
    m_slider->setFocusPolicy(locked ? Qt::NoFocus : Qt::TabFocus);
    m_slider->setAccessibleName(QStringLiteral("Playback position"));
    column->addWidget(m_slider);

    auto *times = LayoutRows::row(6);
    const QFont font = Font::system(9, QFont::Medium, Font::Option::Rounded | Font::Option::MonospacedDigits);
    m_leading = PlainLabel::make(QString(), font, NotchStyle::secondary(), this);
    m_trailing = PlainLabel::make(QString(), font, NotchStyle::secondary(), this);
    times->addWidget(m_leading);
    times->addStretch(1);
    times->addWidget(m_trailing);
    column->addLayout(times);

    connect(m_slider, &QAbstractSlider::valueChanged, this, &MediaProgress::valueChanged);
    connect(m_slider, &QAbstractSlider::sliderPressed, this, &MediaProgress::editingBegan);
    connect(m_slider, &QAbstractSlider::sliderReleased, this, &MediaProgress::editingEnded);
    // A new clock sample redraws at once, and starts or stops the half-second redraws.
    connect(&m_media.playback(), &PlaybackClock::changeNotificationsChanged, this, [this] {
        render();
        reconcileTimeline();
    });

    // Taken before the first mediaStateChanged(), which would otherwise compare the item with an
    // empty identity and treat it as a new one.
    m_lastIdentity = MediaScrubIdentity::of(m_media.state());
    m_lastCanSeek = canSeek();
    render();
}

MediaProgress::~MediaProgress() = default;

bool MediaProgress::isValidDuration(double duration)
{
    return std::isfinite(duration) && duration > 0 && duration < DurationLimit;
}

double MediaProgress::usableDuration(double duration) { return isValidDuration(duration) ? duration : 0.0; }

double MediaProgress::clamp(double position, double duration)
{
    // For a duration of 60, a position of 70 gives 60 and -3 gives 0. An invalid duration has a
    // usable length of 0, so the result is then 0 for 70 as well.
    return std::min(std::max(position, 0.0), usableDuration(duration));
}

double MediaProgress::unitsPerSecond(double rangeEnd)
{
    // Milliseconds while they fit; coarser steps for items longer than about eleven days.
    constexpr double MostUnits = 1e9;
    // A 240 second item gets 1000 units per second and a range of 240000. One of 2000000 seconds
    // gets 1e9 / 2000000 = 500, which puts the end at exactly 1e9, still within an int.
    return rangeEnd > 0 ? std::min(1000.0, MostUnits / rangeEnd) : 1000.0;
}

QString MediaProgress::accessibleValue(double position, double duration)
{
    if (!isValidDuration(duration))
        return QStringLiteral("Position unavailable");
    return NotchStyle::duration(position) + QStringLiteral(" of ") + NotchStyle::duration(duration);
}

bool MediaProgress::canSeek() const
{
    const MediaState &state = m_media.state();
    return state.available && state.supportsSeek && state.seekTarget.has_value() && isValidDuration(state.duration);
}

double MediaProgress::elapsed() const { return m_media.playback().elapsed(); }

bool MediaProgress::targetHolds() const
{
    // has_value() is needed because two empty optionals compare equal: without it, an item with no
    // target would count as a match.
    return m_renderTarget.has_value() && m_media.state().seekTarget == m_renderTarget;
}

void MediaProgress::setOnScreen(bool onScreen)
{
    // Set first, since reconcileTimeline() reads it. Leaving the screen also drops a running drag,
    // so its release sends no seek even if the row has come back by then.
    m_onScreen = onScreen;
    if (onScreen) {
        m_acceptsSliderChanges = true;
    } else {
        m_acceptsSliderChanges = false;
        m_scrubbing = false;
        m_scrubIdentity.reset();
    }
    render();
    reconcileTimeline();
}

void MediaProgress::mediaStateChanged()
{
    // When the identity is dropped below, m_scrubbing stays true until the release. The rest of
    // the gesture then fails the identity test in valueChanged() instead of passing for key
    // presses.
    const MediaScrubIdentity identity = MediaScrubIdentity::of(m_media.state());
    const bool seekable = canSeek();
    // Another item, or one that can no longer seek, drops a running drag: the row shows the
    // live position again and the release sends nothing.
    if (identity != m_lastIdentity || (!seekable && m_lastCanSeek))
        m_scrubIdentity.reset();
    m_lastIdentity = identity;
    m_lastCanSeek = seekable;
    render();
    reconcileTimeline();
}

void MediaProgress::reconcileTimeline()
{
    // Can be called after any change: an active timer is left alone, so repeated calls do not
    // restart its half second. A paused item has a rate of 0 and needs no redraws, as its position
    // stands still.
    const bool runs = m_onScreen && isValidDuration(m_media.state().duration) && m_media.playback().rate() != 0;
    if (!runs) {
        m_timeline.cancel();
    } else if (!m_timeline.isActive()) {
        m_timeline = m_media.scheduler().every(std::chrono::milliseconds(500), std::chrono::milliseconds(50),
                                               [this] { render(); });
    }
}

void MediaProgress::render()
{
    const MediaState &state = m_media.state();
    // Records the target that belongs to the position shown. The input handlers act only while the
    // state still has this target, and pass it on with the seek.
    m_renderTarget = state.seekTarget;
    const bool valid = isValidDuration(state.duration);
    const double usable = usableDuration(state.duration);
    const bool showsScrub = m_scrubbing && m_scrubIdentity && *m_scrubIdentity == MediaScrubIdentity::of(state);
    m_displayPosition = clamp(showsScrub ? m_scrubTime : (valid ? elapsed() : 0.0), state.duration);

    // The range is at least one second, so the slider never has an empty range. An item of 0.4
    // seconds gets 0 to 1000, and its knob stops at 400.
    const double rangeEnd = usable <= 1 ? 1.0 : usable;
    m_units = unitsPerSecond(rangeEnd);
    const int maximum = int(std::llround(rangeEnd * m_units));
    {
        // Mirroring the position is not the user's change: nothing may seek from it.
        const QSignalBlocker blocker(m_slider);
        // The range has to come before the value, because the slider clamps a value to the range
        // it has at that moment.
        m_slider->setRange(0, maximum);
        // At 1000 units per second a step is 5000. In a 3 second item it is cut to the maximum of
        // 3000, and for extremely long items, where it would round to 0, it stays at 1 so that a
        // key still moves the knob.
        m_slider->setSingleStep(std::clamp(int(std::llround(SingleStep * m_units)), 1, maximum));
        m_slider->setPageStep(std::clamp(int(std::llround(PageStep * m_units)), 1, maximum));
        m_slider->setValue(int(std::llround(m_displayPosition * m_units)));
    }
    m_slider->setAccessibleDescription(accessibleValue(m_displayPosition, state.duration));
    m_leading->setText(valid ? NotchStyle::duration(m_displayPosition) : QStringLiteral("—"));
    // At 75 seconds of 240 this is the remaining 165 seconds. Without a valid duration there is
    // nothing to subtract from, and the source is shown instead.
    m_trailing->setText(valid ? QStringLiteral("−") + NotchStyle::duration(usable - m_displayPosition) : state.source);
    // Last: disabling ends a drag in progress, which renders again.
    m_slider->setEnabled(canSeek());
}

void MediaProgress::valueChanged(int value)
{
    // m_units is the scale of the last render, the one the slider's current range was built with:
    // at 1000 units per second a value of 90000 is 90 seconds.
    const double seconds = double(value) / m_units;
    // A pointer gesture that is no longer a scrub (the row left the screen under it) stays a
    // drag: its values are ignored rather than taken for key presses.
    const bool droppedGesture = !m_scrubbing && m_slider->isSliderDown();
    const bool acts = m_acceptsSliderChanges && canSeek() && std::isfinite(seconds) && targetHolds() && !droppedGesture
        && (!m_scrubbing || (m_scrubIdentity && *m_scrubIdentity == MediaScrubIdentity::of(m_media.state())));
    if (acts) {
        m_scrubTime = clamp(seconds, m_media.state().duration);
        // Outside a drag (a key, an accessibility adjustment) every change seeks at once.
        if (!m_scrubbing)
            m_media.seek(m_scrubTime, m_renderTarget);
    }
    // An ignored value puts the knob back where the row says it is.
    render();
}

void MediaProgress::editingBegan()
{
    // A refused press leaves m_scrubbing false while the slider is down, so valueChanged() ignores
    // the whole gesture.
    if (!m_acceptsSliderChanges || !canSeek() || !targetHolds())
        return;
    // Starts from the live position rather than from the time of an earlier drag, because a
    // release without any movement seeks to this value.
    m_scrubTime = clamp(elapsed(), m_media.state().duration);
    m_scrubIdentity = MediaScrubIdentity::of(m_media.state());
    m_scrubbing = true;
}

void MediaProgress::editingEnded()
{
    // Decided before the fields it depends on are cleared. They are cleared before the seek, so
    // that a render caused by the seek no longer shows the dragged position.
    const bool commits = m_acceptsSliderChanges && m_scrubbing && canSeek() && m_scrubIdentity
        && *m_scrubIdentity == MediaScrubIdentity::of(m_media.state()) && targetHolds();
    m_scrubbing = false;
    m_scrubIdentity.reset();
    if (commits)
        m_media.seek(clamp(m_scrubTime, m_media.state().duration), m_renderTarget);
    render();
}
