#pragma once

#include <QtCore/QDateTime>

#include <chrono>

// Wall time and a continuous monotonic instant, injectable so tests never sleep.
class Clock
{
public:
    virtual ~Clock() = default;
    // Current wall time in UTC.
    virtual QDateTime now() const = 0;
    // Time since boot, counting while the machine sleeps.
    virtual std::chrono::nanoseconds uptime() const = 0;

    double uptimeSeconds() const { return std::chrono::duration<double>(uptime()).count(); }
};

// The machine's clocks: system time and CLOCK_BOOTTIME.
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    std::chrono::nanoseconds uptime() const override;
};
