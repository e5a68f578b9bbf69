#pragma once

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class Clock;
class MivoPillButton;
class MivoSymbolLabel;
class MivoTimerProgressView;
class MivoTimerText;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class Scheduler;
class TimerPanel;

// The timer tab. With no countdown it offers four preset durations; while a countdown runs or
// is paused it shows the ring, the time left and the pause/resume and cancel buttons. It keeps
// no state of its own: it follows the timer panel's record and clock revision and sends the
// panel's timer commands.
class MivoTimerSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoTimerSurface)

public:
    // The panel, clock and scheduler must outlive the surface. color: the ring's stroke and
    // the symbols' tint.
    MivoTimerSurface(TimerPanel &timer, const Clock &clock, Scheduler &scheduler, const QColor &color,
                     bool reduceMotion, QWidget *parent = nullptr);

    // The preset durations in seconds: 1, 5, 15 and 25 minutes.
    static const QList<double> &presets();

    QColor color() const { return m_color; }
    bool reduceMotion() const { return m_reduceMotion; }
    // The active layout shows while the stored remaining time is above 0.
    bool isActive() const { return m_active; }

    // Parts of the active layout (null in the idle one).
    MivoTimerProgressView *ring() const;
    MivoTimerText *countdown() const;
    QString caption() const;
    MivoPillButton *pauseButton() const;
    MivoPillButton *cancelButton() const;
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
    QPointer<MivoTimerProgressView> m_ring;
    QPointer<MivoTimerText> m_countdown;
    QPointer<QLabel> m_caption;
    QPointer<MivoSymbolLabel> m_glyph;
    QPointer<MivoPillButton> m_pause;
    QPointer<MivoPillButton> m_cancel;
    QList<QPointer<QAbstractButton>> m_tiles;
};
