/*
 * Draws a countdown as a ring whose stroke shrinks to nothing. push() stores the timer and drops
 * the current sweep if the timer or clock revision changed; reconcile() then starts a sweep, held
 * in m_deadline and timed by uptime, or fixes the stroke at the present fraction. followFrames()
 * schedules repaints to suit the stroke's speed, and paintEvent() draws what
 * presentationStrokeEnd() reports. Under reduce motion there is no sweep, and the stroke steps
 * once a second. After retire() no task is started again.
 */
#include "Ui/Activities/TimerProgressView.h"

#include "Base/Clock.h"
#include "Ui/Common/PresenceWatch.h"
#include "Ui/Common/ViewTree.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

double seconds(std::chrono::nanoseconds span) { return std::chrono::duration<double>(span).count(); }

} // namespace

TimerProgressView::TimerProgressView(const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The ring says nothing the countdown beside it does not.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
    m_presence = new PresenceWatch(
        *this, [this] { reconcile(); }, &m_scheduler);
}

TimerProgressView::~TimerProgressView() = default;

// The share of the duration still left, from 0 to 1: 75 seconds of 300 give 0.25. A NaN duration
// or one below 1 second counts as 1, which avoids dividing by zero, and a result that is not
// finite becomes 0.
double TimerProgressView::fraction(const TimerState &timer, const QDateTime &now)
{
    const double duration = std::isnan(timer.duration) ? 1.0 : timer.duration;
    const double f = timer.remainingAt(now) / std::max(duration, 1.0);
    return std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
}

QRectF TimerProgressView::arcRect() const
{
    return QRectF(rect()).adjusted(StrokeMargin, StrokeMargin, -StrokeMargin, -StrokeMargin);
}

// The stroke length to show now. During a sweep it holds at from for the delay, then falls
// linearly: from 0.5 over 150 seconds, it is 0.25 after 75. Without a sweep, or past its end, it
// is the model value m_strokeEnd.
double TimerProgressView::presentationStrokeEnd() const
{
    if (!m_deadline)
        return m_strokeEnd;
    const Deadline &d = *m_deadline;
    const double elapsed = seconds(m_clock.uptime() - d.start);
    if (elapsed <= d.delay)
        return d.from;
    if (d.duration <= 0 || elapsed >= d.delay + d.duration)
        return m_strokeEnd;
    return d.from * (1 - (elapsed - d.delay) / d.duration);
}

bool TimerProgressView::isShownInWindow() const { return !m_retired && m_presence->isPresented(); }

// Whether the ring should sweep by itself. The arc must have a positive size, since the margins
// can use up a small widget entirely.
bool TimerProgressView::isLive(double remaining) const
{
    const QRectF arc = arcRect();
    return m_timer.running && remaining > 0 && !m_reduceMotion && isShownInWindow() && arc.width() > 0
        && arc.height() > 0;
}

void TimerProgressView::push(const TimerState &timer, quint64 clockRevision, bool reduceMotion, const QColor &color)
{
    // Compared before the members are overwritten. A sweep that is still valid goes on
    // undisturbed, so repeated pushes of the same timer do not restart it.
    if (!(timer == m_timer) || clockRevision != m_clockRevision)
        removeDeadline();
    m_timer = timer;
    m_clockRevision = clockRevision;
    m_reduceMotion = reduceMotion;
    m_color = color;
    reconcile();
    update();
}

void TimerProgressView::retire()
{
    // Set first and never cleared here: it makes isLive() and the stepping condition false, so a
    // later reconcile() starts nothing.
    m_retired = true;
    m_presence->stop();
    removeDeadline();
    m_steps.cancel();
}

void TimerProgressView::removeDeadline()
{
    m_deadline.reset();
    m_frames.cancel();
}

void TimerProgressView::reconcile()
{
    const QDateTime now = m_clock.now();
    const double remaining = m_timer.remainingAt(now);
    const double f = fraction(m_timer, now);
    if (isLive(remaining)) {
        // The model value is already the end of the sweep; until then the visible length comes
        // from m_deadline.
        m_strokeEnd = 0;
        if (!m_deadline) {
            // When the end date lies further ahead than the clamped remaining time (the clock
            // was set back), the stroke holds until it can still empty exactly at the end date.
            const double base = m_timer.endsAt ? double(now.msecsTo(*m_timer.endsAt)) / 1000.0 : remaining;
            // With 300 seconds remaining but an end date 360 seconds ahead, the delay is 60: the
            // stroke holds for a minute, then empties over 300 seconds.
            const double delay = base - remaining;
            m_deadline = Deadline{m_clock.uptime(), delay > 0 ? delay : 0.0, remaining, f};
        }
    } else {
        m_strokeEnd = f;
        removeDeadline();
    }
    followFrames();
    // A running ring under reduce motion steps once a second while it is on screen.
    const bool steps = !m_retired && m_timer.running && m_reduceMotion && isVisible();
    if (!steps) {
        m_steps.cancel();
    } else if (!m_steps.isActive()) {
        const QPointer<TimerProgressView> self(this);
        m_steps = m_scheduler.every(std::chrono::seconds(1), std::chrono::milliseconds(100), [self] {
            if (self) {
                self->reconcile();
                self->update();
            }
        });
    }
}

void TimerProgressView::followFrames()
{
    if (!m_deadline) {
        m_frames.cancel();
        return;
    }
    if (m_frames.isActive())
        return;
    // Repaint as often as the stroke's end moves by about half a pixel: a long countdown wakes
    // the program about once a second, a short one up to 60 times a second.
    const QRectF arc = arcRect();
    const double circumference = std::numbers::pi * std::min(arc.width(), arc.height());
    const double speed = m_deadline->duration > 0 ? m_deadline->from * circumference / m_deadline->duration : 0;
    const double interval = speed > 0 ? std::clamp(0.5 / speed, 1.0 / 60, 1.0) : 1.0;
    // A full ring 30 across has a circumference of about 94. Over 10 seconds it moves 9.4 pixels a
    // second, giving a repaint every 53 ms; over 300 seconds the interval would be 1.6 seconds and
    // is capped at 1.
    const auto ms = std::chrono::milliseconds(std::max<long long>(1, std::llround(interval * 1000)));
    const QPointer<TimerProgressView> self(this);
    m_frames = m_scheduler.every(ms, ms / 10, [self] {
        if (self)
            self->frame();
    });
}

void TimerProgressView::frame()
{
    if (m_deadline) {
        const double elapsed = seconds(m_clock.uptime() - m_deadline->start);
        if (elapsed >= m_deadline->delay + m_deadline->duration)
            removeDeadline(); // done: the model value 0 leaves the ring empty
    }
    // Also runs after the sweep has been dropped, so the last repaint clears the ring.
    update();
}

void TimerProgressView::paintEvent(QPaintEvent *)
{
    const double length = presentationStrokeEnd();
    const QRectF arc = arcRect();
    if (length <= 0 || arc.width() <= 0 || arc.height() <= 0)
        return;
    const double side = std::min(arc.width(), arc.height());
    const QRectF circle(arc.center().x() - side / 2, arc.center().y() - side / 2, side, side);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, LineWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts angles in sixteenths of a degree from three o'clock, so 90 * 16 is the top. A
    // length of 0.25 spans -1440, a quarter turn.
    painter.setBrush(Qt::NoBrush);
    // From the top, clockwise (Qt's negative span).
    painter.drawArc(circle, 90 * 16, -int(std::lround(std::min(length, 1.0) * 360 * 16)));
}

QJsonObject TimerProgressView::motionSnapshot() const
{
    return QJsonObject{
        {QStringLiteral("visible"), isShownInWindow()},
        {QStringLiteral("running"), m_timer.running},
        {QStringLiteral("reduceMotion"), m_reduceMotion},
        {QStringLiteral("animationCount"), m_deadline ? 1 : 0},
        {QStringLiteral("fraction"), presentationStrokeEnd()},
        {QStringLiteral("remaining"), m_timer.remainingAt(m_clock.now())},
    };
}

QJsonArray TimerProgressView::motionSnapshots(QObject *root)
{
    const QList<TimerProgressView *> rings = ViewTree::collect<TimerProgressView>(root);
    QJsonArray snapshots;
    for (const TimerProgressView *ring : rings)
        snapshots.append(ring->motionSnapshot());
    return snapshots;
}

// Runs draw with each sweeping ring's m_strokeEnd set to the length currently shown instead of its
// end value 0, then puts the model values back.
void TimerProgressView::withCurrentPresentation(QObject *root, const std::function<void()> &draw)
{
    const QList<TimerProgressView *> rings = ViewTree::collect<TimerProgressView>(root);
    // Guarded: the draw operation may tear a ring down.
    QList<std::pair<QPointer<TimerProgressView>, double>> models;
    for (TimerProgressView *ring : rings) {
        models.append({ring, ring->m_strokeEnd});
        if (ring->m_deadline)
            ring->m_strokeEnd = ring->presentationStrokeEnd();
    }
    if (draw)
        draw();
    for (const auto &[ring, model] : models) {
        if (ring)
            ring->m_strokeEnd = model;
    }
}
