#pragma once

#include <QtCore/QObject>
#include <QtCore/QtGlobal>

class Clock;

// Keeps the playback position moving between now-playing snapshots: it stores the last sample of
// elapsed time, duration and rate with the uptime it arrived at and extrapolates from it when
// read. Observers redraw on `changeNotifications`, which moves only when the position jumps.
class PlaybackClock final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(quint64 changeNotifications READ changeNotifications NOTIFY changeNotificationsChanged)

public:
    // `clock` gives the uptime and must outlive this object.
    explicit PlaybackClock(const Clock &clock, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PlaybackClock)

    // Stores a new sample; notifies only when it departs from the extrapolation by more than
    // 0.1 seconds, or when the rate, the duration or a paused position changed.
    void update(double elapsed, double duration, double rate);

    // The extrapolated position now.
    double elapsed() const;
    // The stored rate (0 while paused), for views that redraw only while playing.
    double rate() const { return m_sample.rate; }

    // Every update call, including those that change nothing. Wraps on overflow.
    quint64 receivedSamples() const { return m_receivedSamples; }
    // Raised by one on every notifying update. Wraps on overflow.
    quint64 changeNotifications() const { return m_changeNotifications; }

Q_SIGNALS:
    void changeNotificationsChanged(quint64 changeNotifications);

private:
    struct Sample
    {
        double elapsed = 0;
        double duration = 0;
        double rate = 0;
        double uptime = 0; // seconds since boot when stored
    };

    static double extrapolate(const Sample &sample, double uptime);

    const Clock &m_clock;
    Sample m_sample;
    quint64 m_receivedSamples = 0;
    quint64 m_changeNotifications = 0;
};
