#pragma once

#include "Platform/CalendarStore.h"
#include "Platform/Linux/EdsCalendarResult.h"
#include "Platform/Linux/EdsGLib.h"

#include <QtCore/QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class DetachedQueue;

// Reads calendars side by side, each on a thread of its own that quitting leaves behind, and hands
// each calendar's result over as it is done: a calendar whose store stalls costs only itself. One
// not done by its deadline is abandoned (its calls are cancelled, its late answer dropped) and
// reported as cut short.
class EdsCalendarJobs final
{
public:
    struct Calendar
    {
        CalendarStoreCalendar calendar;
        EdsObject<ESource> source;
    };
    // One calendar's result, or null while the read waits; false gives the rest up.
    using Take = std::function<bool(const EdsCalendarResult *result)>;

    EdsCalendarJobs();
    // Never waits for a job.
    ~EdsCalendarJobs();
    EdsCalendarJobs(const EdsCalendarJobs &) = delete;
    EdsCalendarJobs &operator=(const EdsCalendarJobs &) = delete;

    // Reads `calendars` over [start, end] and returns once each was handed to `take`, done or
    // abandoned, or once `take` gave up. True in the first case alone: the read answered for every
    // calendar.
    bool read(std::vector<Calendar> calendars, const QSet<QString> &userAddresses, const QDateTime &start,
              const QDateTime &end, const Take &take);

    // How long a calendar's job may take: its connection and its read each within the store's call
    // deadline, and its occurrences within their budget, with a moment to spare.
    static constexpr std::chrono::milliseconds Deadline{35'000};
    // How often `take` is asked whether to go on while calendars are outstanding.
    static constexpr std::chrono::milliseconds Tick{250};

private:
    struct Job;
    struct Collector;

    // One thread per calendar, kept across reads: a calendar's next job waits behind one that
    // still runs, so a stalled store never gathers threads.
    std::unordered_map<QString, std::unique_ptr<DetachedQueue>> m_queues;
};
