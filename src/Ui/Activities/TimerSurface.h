#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class Clock;
class PillButton;
class SymbolLabel;
class TimerProgressView;
class TimerText;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class Scheduler;
class TimerPanel;

// The timer tab. With no countdown it offers four preset durations; while a countdown runs or
// is paused it shows the ring, the time left and the pause/resume and cancel buttons. It keeps
// no state of its own: it follows the timer panel's record and clock revision and sends the
// panel's timer commands.
class TimerSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerSurface)

public:
    // The panel, clock and scheduler must outlive the surface. color: the ring's stroke and
    // the symbols' tint.
    TimerSurface(TimerPanel &timer, const Clock &clock, Scheduler &scheduler, const QColor &color, bool reduceMotion,
                 QWidget *parent = nullptr);

    // The preset durations in seconds: 1, 5, 15 and 25 minutes.
    static const QList<double> &presets();

    QColor color() const { return m_color; }
    bool reduceMotion() const { return m_reduceMotion; }
    // The active layout shows while the stored remaining time is above 0.
    bool isActive() const { return m_active; }

    // Parts of the active layout (null in the idle one).
    TimerProgressView *ring() const;
    TimerText *countdown() const;
    QString caption() const;
    PillButton *pauseButton() const;
    PillButton *cancelButton() const;
    // The preset tiles of the idle layout, in order (empty in the active one).
    QList<QAbstractButton *> presetTiles() const;

    // "Start N minute timer" for a preset of seconds.
    static QString presetLabel(double seconds);

private:
    void render();
    void build(bool active);
    void buildActive();
    void buildIdle();
    void toggle();

    TimerPanel &m_timer;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    QColor m_color;
    bool m_reduceMotion;
    QVBoxLayout *m_column = nullptr;
    bool m_built = false;
    bool m_active = false;
    QPointer<TimerProgressView> m_ring;
    QPointer<TimerText> m_countdown;
    QPointer<QLabel> m_caption;
    QPointer<SymbolLabel> m_glyph;
    QPointer<PillButton> m_pause;
    QPointer<PillButton> m_cancel;
    QList<QPointer<QAbstractButton>> m_tiles;
};
