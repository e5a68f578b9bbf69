// Feeds whole VEVENTs (or a VCALENDAR holding one) to the calendar reader's expansion of repeating
// events, as evolution-data-server would hand them over: the occurrences given lie in the window,
// none twice, none ending before it starts, no more than its bound on each day they start on, and
// the walk ends by its deadline, read on a clock that moves with each look so that the run does
// not depend on this machine's speed.

#include "FuzzTarget.h"
#include "Platform/Linux/EdsGLib.h"
#include "Platform/Linux/Recurrence/EdsRecurrence.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>

#include <algorithm>
#include <memory>

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("calendar-recurrence")
{
    // The store's components are bounded the same way before they are read.
    constexpr size_t MaximumBytes = 64 * 1024;
    if (size > MaximumBytes)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    EdsObject<ICalComponent> parsed{i_cal_component_new_from_string(text.constData())};
    if (!parsed)
        return 0;
    EdsObject<ICalComponent> event;
    if (i_cal_component_isa(parsed.get()) == I_CAL_VEVENT_COMPONENT)
        event = std::move(parsed);
    else
        event.reset(i_cal_component_get_first_component(parsed.get(), I_CAL_VEVENT_COMPONENT));
    if (!event)
        return 0;

    // 2026-12-01T00:00:00Z and six weeks on.
    constexpr qint64 WindowStart = 1'796'083'200;
    constexpr qint64 WindowEnd = WindowStart + 42 * 86'400;
    constexpr int PerDay = 48;
    EdsRecurrence::Bounds bounds;
    bounds.windowStart = WindowStart;
    bounds.windowEnd = WindowEnd;
    bounds.maximumPerDay = PerDay;
    bounds.maximumDates = 2'000;
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    bounds.clock = [now] { return *now += std::chrono::milliseconds(1); };
    bounds.deadline = *now + std::chrono::milliseconds(2'000);

    ICalTimezone *utc = i_cal_timezone_get_utc_timezone();
    const auto lookup = [](const char *tzid) { return i_cal_timezone_get_builtin_timezone_from_tzid(tzid); };
    QSet<qint64> starts;
    qint64 earliest = WindowStart;
    EdsRecurrence::expand(event.get(), bounds, utc, lookup, {},
                          [&](const ICalTime *start, const ICalTime *end, const EdsRecurrence::Origin &) {
                              ICalTimezone *zone = i_cal_time_get_timezone(start);
                              const qint64 first = qint64(i_cal_time_as_timet_with_zone(start, zone ? zone : utc));
                              const qint64 last = qint64(i_cal_time_as_timet_with_zone(end, zone ? zone : utc));
                              check(first < WindowEnd && (last > WindowStart || first >= WindowStart));
                              check(!starts.contains(first));
                              starts.insert(first);
                              earliest = std::min(earliest, first);
                          });
    // The bound is of each day the occurrences start on: a long one that starts before the
    // window and lasts into it starts on a day of its own. Days of any zone: those from the
    // earliest start to the window's end, and one more at each side.
    constexpr qint64 SecondsPerDay = 86'400;
    const qint64 days = (WindowEnd - earliest + SecondsPerDay - 1) / SecondsPerDay;
    check(starts.size() <= qsizetype(PerDay) * (days + 2));
    return 0;
}
