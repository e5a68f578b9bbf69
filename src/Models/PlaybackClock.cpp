#include "Models/PlaybackClock.h"

#include "Base/Clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double JumpTolerance = 0.1; // seconds

double sanitizedTime(double seconds) { return (!std::isfinite(seconds) || seconds < 0) ? 0.0 : seconds; }

} // namespace

PlaybackClock::PlaybackClock(const Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    m_sample.uptime = m_clock.uptimeSeconds();
}

double PlaybackClock::extrapolate(const Sample &sample, double uptime)
{
    const double dt = std::max(0.0, uptime - sample.uptime);
    double position = sample.elapsed + sample.rate * dt;
    if (!std::isfinite(position))
        position = sample.elapsed;
    if (position < 0)
        position = 0;
    if (sample.duration > 0 && position > sample.duration)
        position = sample.duration;
    return position;
}

double PlaybackClock::elapsed() const { return extrapolate(m_sample, m_clock.uptimeSeconds()); }

void PlaybackClock::update(double elapsed, double duration, double rate)
{
    ++m_receivedSamples;
    const double e = sanitizedTime(elapsed);
    const double d = sanitizedTime(duration);
    // A negative rate (playing backwards) is kept; only a non-finite one is dropped.
    const double r = std::isfinite(rate) ? rate : 0.0;

    // The same paused sample again: keep the stored one, uptime included.
    if (r == 0 && m_sample.rate == 0 && e == m_sample.elapsed && d == m_sample.duration)
        return;

    const double now = m_clock.uptimeSeconds();
    bool notify = false;
    if (r != m_sample.rate || d != m_sample.duration)
        notify = true;
    else if (r == 0)
        notify = true; // paused at a new position: a seek
    else
        notify = std::fabs(e - extrapolate(m_sample, now)) > JumpTolerance;

    if (notify)
        ++m_changeNotifications;
    m_sample = Sample{e, d, r, now};
    // Signalled after the sample is stored so an observer reading `elapsed` sees the new one.
    if (notify)
        Q_EMIT changeNotificationsChanged(m_changeNotifications);
}
