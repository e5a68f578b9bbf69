#pragma once

#include <QtCore/QList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

class ActivityController;
class Clock;
class MivoTimerText;
class QLabel;
class Scheduler;

// The timer tab: the countdown in large digits over a line saying whether it runs. It follows
// the activity controller's timer as it is published.
class MivoTimerSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoTimerSurface)

public:
    // The controller, clock and scheduler must outlive the surface. presets: durations in
    // seconds the surface offers.
    MivoTimerSurface(ActivityController &activities, const Clock &clock, Scheduler &scheduler, const QColor &color,
                     bool reduceMotion, const QList<double> &presets, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    bool reduceMotion() const { return m_reduceMotion; }
    const QList<double> &presets() const { return m_presets; }
    MivoTimerText *countdown() const { return m_countdown; }
    QString statusText() const;

    static QString statusFor(bool running, double remaining);

private:
    void render();

    ActivityController &m_activities;
    QColor m_color;
    bool m_reduceMotion;
    QList<double> m_presets;
    MivoTimerText *m_countdown = nullptr;
    QLabel *m_status = nullptr;
};
