#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class PresenceWatch;

// The timer's progress ring: a 5-point round-capped stroke from the top, clockwise, whose length
// is the share of the duration still left. It is drawn from the timer record alone. While the
// timer runs and the ring is on screen one deadline animation carries the stroke to empty at the
// end date, repainted only as often as the stroke's end moves by about half a pixel; a ring that
// is off screen, hidden or zero-sized holds no animation and is static at the fraction of the
// moment. Clicks pass through it.
//
// The circle is inscribed in arcRect(), which keeps half the stroke clear of the widget's edges so
// the stroke is never clipped; it straddles that circle.
class TimerProgressView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerProgressView)

public:
    static constexpr qreal LineWidth = 5;
    // Space kept on every side for the stroke's outer half.
    static constexpr int StrokeMargin = 3;

    // The clock and scheduler must outlive the view.
    TimerProgressView(const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);
    ~TimerProgressView() override;

    // Hands the view its state. A changed record or clock revision restarts the deadline
    // animation from the fraction of now; otherwise a running one is kept and only colour, size
    // and reduce motion apply.
    void push(const TimerState &timer, quint64 clockRevision, bool reduceMotion, const QColor &color);
    // Takes the ring out of service for good: it never animates again.
    void retire();

    const TimerState &timer() const { return m_timer; }
    quint64 clockRevision() const { return m_clockRevision; }
    bool reduceMotion() const { return m_reduceMotion; }
    QColor color() const { return m_color; }
    bool isRetired() const { return m_retired; }
    bool isAnimating() const { return m_deadline.has_value(); }
    // The stroke's length as the model holds it (0 while a deadline animation runs it down).
    double modelStrokeEnd() const { return m_strokeEnd; }
    // The stroke's length on screen now.
    double presentationStrokeEnd() const;
    QRectF arcRect() const;

    // The motion state: visible, running, reduceMotion, animationCount, fraction, remaining.
    QJsonObject motionSnapshot() const;
    // The snapshots of the rings under root (root itself when it is one), depth first, not
    // entering a ring.
    static QJsonArray motionSnapshots(QObject *root);
    // Runs draw while every animating ring under root shows its on-screen length as its model
    // value, so a capture in mid-animation shows what the screen shows; restored afterwards.
    static void withCurrentPresentation(QObject *root, const std::function<void()> &draw);

    // remaining / max(duration, 1) clamped to 0...1; 0 when that is not finite.
    static double fraction(const TimerState &timer, const QDateTime &now);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // One linear run of the stroke from `from` to 0 over `duration` seconds, held at `from` for
    // `delay` seconds first, timed on the continuous clock.
    struct Deadline
    {
        std::chrono::nanoseconds start{0};
        double delay = 0;
        double duration = 0;
        double from = 0;
    };

    bool isLive(double remaining) const;
    bool isShownInWindow() const;
    void reconcile();
    void removeDeadline();
    void followFrames();
    void frame();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    TimerState m_timer;
    quint64 m_clockRevision = 0;
    bool m_reduceMotion = false;
    QColor m_color = Qt::white;
    bool m_retired = false;
    double m_strokeEnd = 1;
    std::optional<Deadline> m_deadline;
    ScheduledTask m_frames;
    // Under reduce motion a running ring steps once a second instead.
    ScheduledTask m_steps;
    PresenceWatch *m_presence = nullptr;
};
