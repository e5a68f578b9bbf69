#include "BenchStore.h"
#include "BenchTurns.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarAlerts.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

// The wall clock a tick reads, moved a second per tick by the benchmark; uptime is the machine's.
class SteppedClock final : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    std::chrono::nanoseconds uptime() const override { return m_machine.uptime(); }
    void step() { m_now = m_now.addSecs(1); }

private:
    QDateTime m_now = QDateTime::currentDateTimeUtc();
    SystemClock m_machine;
};

// A meeting in progress for the next hour: the collapsed panel shows its countdown.
constexpr char Scenario[] = R"({
  "session": {"onConsole": true, "loginDone": true, "screenLocked": false},
  "calendarAuthorization": "fullAccess",
  "calendar": {
    "calendars": [{"id": "work", "title": "Work", "account": "Demo", "color": "#3478F6"}],
    "events": [{"id": "standup", "calendar": "work", "title": "Standup", "start": "now-10m", "end": "now+60m"}]
  }
})";

struct MeetingPanel
{
    explicit MeetingPanel(bool timer)
        : scheduler(clock),
          host(scheduler),
          paths(BundleInfo(), benchEnvironment(directory)),
          store(host.platform(), clock, scheduler, paths, BundleInfo())
    {
        if (!host.applyScenario(Scenario))
            return;
        MivoPreferences preferences = store.preferences();
        preferences.enableTimer = timer;
        store.setPreferences(preferences);
        store.savePreferences();
        store.start();
        view = std::make_unique<NotchView>(store, QSizeF(185, 38));
        view->resize(NotchView::desiredSize(store, QSizeF(185, 38), false).toSize());
        view->show();
        QElapsedTimer waited;
        waited.start();
        CalendarActivity &calendar = store.activities().calendarActivity();
        while (!calendar.eventActivity() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A timer of an hour is the activity instead: the meeting's countdown shows nowhere.
        if (timer)
            store.activities().timer().start(3600);
        QCoreApplication::processEvents();
    }

    bool ready() { return store.activities().calendarActivity().eventActivity().has_value(); }

    // One tick of the activity clock a second after the last: the work its pass does, then what
    // the event loop does with what it published (the notch's redraw).
    void tick()
    {
        clock.step();
        CalendarActivity &calendar = store.activities().calendarActivity();
        if (calendar.updateCalendarDay())
            calendar.refreshCalendar();
        calendar.updateCalendarActivity();
        QCoreApplication::sendPostedEvents();
    }

    QTemporaryDir directory;
    SteppedClock clock;
    QtScheduler scheduler;
    SimulatedHost host;
    MivoPaths paths;
    MivoStore store;
    std::unique_ptr<NotchView> view;
};

void runTicks(benchmark::State &state, bool timer)
{
    MeetingPanel panel(timer);
    if (!panel.ready()) {
        state.SkipWithError("no meeting in progress");
        return;
    }
    qint64 published = 0;
    QObject::connect(&panel.store, &MivoStore::compactPresenceChanged, &panel.store, [&published] { ++published; });
    BenchTurns turns;
    qint64 ticks = 0;
    for (auto _ : state) {
        turns.run([&] { panel.tick(); });
        ++ticks;
    }
    state.counters["publishedPerTick"] = double(published) / double(std::max<qint64>(ticks, 1));
    state.counters["countdownShown"] = panel.store.compactPresence().showsEventCountdown() ? 1 : 0;
    state.counters["mainThreadMsPerTick"] = turns.total() / double(std::max<qint64>(ticks, 1));
}

// The countdown is the collapsed panel's activity: every tick is new text, published once and
// redrawn.
void BM_MeetingClockTickShown(benchmark::State &state) { runTicks(state, false); }

// A timer is the activity: the meeting's countdown shows nowhere, and its ticks publish nothing.
void BM_MeetingClockTickHidden(benchmark::State &state) { runTicks(state, true); }

} // namespace

BENCHMARK(BM_MeetingClockTickShown)->Iterations(300);
BENCHMARK(BM_MeetingClockTickHidden)->Iterations(300);
