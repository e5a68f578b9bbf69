#include "Platform/Linux/EdsCalendarJobs.h"

#include "Base/DetachedQueue.h"
#include "Platform/Linux/EdsCalendarEvents.h"
#include "Platform/Linux/EdsCalendarRead.h"
#include "Platform/Linux/EdsDeadline.h"

#include <QtCore/QTimeZone>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

// Events named as cut short per calendar: a calendar of thousands of runaway events needs no list.
constexpr qsizetype MaximumCutShort = 64;

} // namespace

// One calendar's job, shared by the thread that runs it and the read that waits for it.
struct EdsCalendarJobs::Job
{
    std::mutex lock;
    bool abandoned = false;
    // Those of its calls so far, cancelled when the job is abandoned.
    std::vector<EdsObject<GCancellable>> calls;

    // A cancellable for the next call to the store; already cancelled once the job was abandoned.
    GCancellable *call()
    {
        const std::lock_guard locked(lock);
        calls.emplace_back(g_cancellable_new());
        if (abandoned)
            g_cancellable_cancel(calls.back().get());
        return calls.back().get();
    }
    void abandon()
    {
        const std::lock_guard locked(lock);
        abandoned = true;
        for (const EdsObject<GCancellable> &cancellable : calls)
            g_cancellable_cancel(cancellable.get());
    }
    bool isAbandoned()
    {
        const std::lock_guard locked(lock);
        return abandoned;
    }
};

// Where the jobs of one read leave their results.
struct EdsCalendarJobs::Collector
{
    std::mutex lock;
    std::condition_variable ready;
    std::vector<std::pair<Job *, EdsCalendarResult>> done;
};

namespace {

EdsObject<ECalClient> edsConnect(ESource *source, GCancellable *cancellable)
{
    const EdsDeadline deadline(cancellable, EdsCalendarRead::CallDeadlineMs);
    GError *error = nullptr;
    EdsObject<ECalClient> client{reinterpret_cast<ECalClient *>(e_cal_client_connect_sync(
        source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, EdsCalendarRead::ConnectWithoutWaiting, cancellable, &error))};
    g_clear_error(&error);
    if (!client)
        return client;
    // Floating times and dates are the user's wall time.
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (ICalTimezone *local = i_cal_timezone_get_builtin_timezone(zone.constData()))
        e_cal_client_set_default_timezone(client.get(), local);
    return client;
}

} // namespace

EdsCalendarJobs::EdsCalendarJobs() = default;

EdsCalendarJobs::~EdsCalendarJobs() = default;

bool EdsCalendarJobs::read(std::vector<Calendar> calendars, const QSet<QString> &userAddresses, const QDateTime &start,
                           const QDateTime &end, const Take &take)
{
    std::erase_if(m_queues, [&](const auto &queue) {
        return std::none_of(calendars.cbegin(), calendars.cend(),
                            [&](const Calendar &calendar) { return calendar.calendar.identifier == queue.first; });
    });
    const auto collector = std::make_shared<Collector>();
    struct Outstanding
    {
        std::shared_ptr<Job> job;
        CalendarStoreCalendar calendar;
        std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Outstanding> outstanding;
    for (Calendar &calendar : calendars) {
        std::unique_ptr<DetachedQueue> &queue = m_queues[calendar.calendar.identifier];
        if (!queue)
            queue = std::make_unique<DetachedQueue>("calendar-read");
        auto job = std::make_shared<Job>();
        outstanding.push_back({job, calendar.calendar, std::chrono::steady_clock::now() + Deadline});
        // The job owns what it reads with; the source's reference goes with the job's last copy.
        std::shared_ptr<ESource> source(calendar.source.release(), EdsUnref());
        queue->post([job, collector, source, calendar = calendar.calendar, userAddresses, start, end] {
            if (job->isAbandoned())
                return;
            EdsCalendarResult result;
            result.calendar = calendar;
            GMainContext *context = g_main_context_new();
            {
                const EdsContextScope scope(context);
                if (EdsObject<ECalClient> client = edsConnect(source.get(), job->call())) {
                    EdsCalendarRead::Limits limits;
                    // A read given up stops working out what no one takes: the calendar's next read
                    // waits behind it on this thread.
                    limits.abandoned = [&job] { return job->isAbandoned(); };
                    EdsCalendarRead::events(
                        client.get(), job->call(), calendar, userAddresses, start, end,
                        QDateTime::currentSecsSinceEpoch(), result.events,
                        [&result](ICalComponent *component, CalendarShortfallReason reason) {
                            if (!component) {
                                // The store's failure says more than a calendar's size.
                                if (!result.calendarCutShort || reason != CalendarShortfallReason::tooManyEvents)
                                    result.calendarReason = reason;
                                result.calendarCutShort = true;
                            } else if (result.cutShort.size() < MaximumCutShort) {
                                result.cutShort.append(
                                    {EdsCalendarEvents::text(i_cal_component_get_uid(component), 1024),
                                     EdsCalendarEvents::text(i_cal_component_get_summary(component), 256), reason});
                            }
                        },
                        limits);
                } else {
                    result.calendarCutShort = true;
                }
                // What the client left queued on the job's context goes with it.
                while (g_main_context_iteration(context, FALSE)) { }
            }
            g_main_context_unref(context);
            {
                const std::lock_guard lock(collector->lock);
                collector->done.emplace_back(job.get(), std::move(result));
            }
            collector->ready.notify_all();
        });
    }

    const auto abandonAll = [&] {
        for (const Outstanding &job : outstanding)
            job.job->abandon();
    };
    while (!outstanding.empty()) {
        const auto firstDeadline =
            std::min_element(outstanding.cbegin(), outstanding.cend(), [](const auto &a, const auto &b) {
                return a.deadline < b.deadline;
            })->deadline;
        std::vector<std::pair<Job *, EdsCalendarResult>> done;
        {
            std::unique_lock lock(collector->lock);
            collector->ready.wait_until(lock, std::min(std::chrono::steady_clock::now() + Tick, firstDeadline),
                                        [&] { return !collector->done.empty(); });
            done.swap(collector->done);
        }
        for (const auto &entry : done) {
            const Job *job = entry.first;
            // A calendar given up already has been reported.
            if (std::erase_if(outstanding, [job](const Outstanding &waiting) { return waiting.job.get() == job; }) == 0)
                continue;
            if (!take(&entry.second)) {
                abandonAll();
                return false;
            }
        }
        // Past its deadline a calendar is given up: its calls are cancelled, its answer dropped.
        const auto now = std::chrono::steady_clock::now();
        std::vector<Outstanding> late;
        std::erase_if(outstanding, [&](const Outstanding &waiting) {
            if (waiting.deadline > now)
                return false;
            late.push_back(waiting);
            return true;
        });
        for (const Outstanding &waiting : late) {
            waiting.job->abandon();
            EdsCalendarResult result;
            result.calendar = waiting.calendar;
            result.calendarCutShort = true;
            if (!take(&result)) {
                abandonAll();
                return false;
            }
        }
        if (done.empty() && late.empty() && !outstanding.empty() && !take(nullptr)) {
            abandonAll();
            return false;
        }
    }
    return true;
}
