#include "BenchPanel.h"
#include "BenchStore.h"
#include "BenchTurns.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Activities/CalendarAlerts.h"
#include "TestSupport/ThreadSleeps.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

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

// The same meeting beside a paused track: its countdown is a small line beside the media.
constexpr char BesideMediaScenario[] = R"({
  "session": {"onConsole": true, "loginDone": true, "screenLocked": false},
  "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501, "path": "/Applications/Music.app"}],
  "nowPlaying": {"bundleID": "com.apple.Music", "pid": 501, "isPlaying": false,
                 "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                          "PlaybackRate": 0, "ContentItemIdentifier": "demo-1"}},
  "calendarAuthorization": "fullAccess",
  "calendar": {
    "calendars": [{"id": "work", "title": "Work", "account": "Demo", "color": "#3478F6"}],
    "events": [{"id": "standup", "calendar": "work", "title": "Standup", "start": "now-10m", "end": "now+90m"}]
  }
})";

// The voluntary context switches so far of this process's thread of that name (Qt's X event
// reader: it wakes for every reply and event the X server sends); -1 without one.
qint64 threadWakes(const QString &name) { return threadSleeps(QCoreApplication::applicationPid(), name); }

struct MeetingPanel
{
    MeetingPanel(const char *scenario, bool timer)
        : scheduler(clock),
          host(scheduler),
          paths(BundleInfo(), benchEnvironment(directory)),
          store(host.platform(), clock, scheduler, paths, BundleInfo())
    {
        if (!host.applyScenario(scenario))
            return;
        Preferences preferences = store.preferences();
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
        // The panel takes the size of the row it shows now, as its window does, and the row it
        // started with fades out before it rests.
        view->resize(NotchView::desiredSize(store, QSizeF(185, 38), false).toSize());
        waited.restart();
        const auto resting = [this] {
            return view->outgoingContent().isEmpty() && view->drawnOpacity(view->compactButton()) == 1.0;
        };
        while (view && !resting() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
    }

    CompactRow *row() const
    {
        const CompactButton *button = view ? view->compactButton() : nullptr;
        return button ? qobject_cast<CompactRow *>(button->row()) : nullptr;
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
    Paths paths;
    Store store;
    std::unique_ptr<NotchView> view;
};

// Writes over more memory than the caches hold: what a tick finds after a second of other
// programs running.
void evictCaches()
{
    static std::vector<char> memory(64 * 1024 * 1024);
    static char round = 0;
    ++round;
    for (std::size_t i = 0; i < memory.size(); i += 64)
        memory[i] = round;
    benchmark::DoNotOptimize(memory.data());
}

// cold: each tick finds the caches holding other data, as a tick once a second does.
void runTicks(benchmark::State &state, const char *scenario, bool timer, bool cold = false)
{
    MeetingPanel panel(scenario, timer);
    if (!panel.ready()) {
        state.SkipWithError("no meeting in progress");
        return;
    }
    qint64 published = 0;
    QObject::connect(&panel.store, &Store::compactPresenceChanged, &panel.store, [&published] { ++published; });
    QObject::connect(&panel.store, &Store::compactCountdownChanged, &panel.store, [&published] { ++published; });
    PaintCounter painted;
    painted.watch(panel.view.get());
    BenchTurns turns;
    qint64 ticks = 0;
    qint64 ownWindow = 0;
    const qint64 readerBefore = threadWakes(QStringLiteral("QXcbEventQueue"));
    qint64 prepared = 0;
    for (auto _ : state) {
        const CompactRow *before = panel.row();
        const qsizetype ahead = before ? before->preparedCount() : 0;
        if (cold)
            evictCaches();
        turns.run([&] { panel.tick(); });
        ++ticks;
        if (const CompactRow *row = panel.row(); row && row->drawsOnOwnWindow()) {
            ++ownWindow;
            // One picture drawn ahead was shown (and perhaps the next ones drawn with it).
            const qsizetype left = row->preparedCount();
            prepared += row == before && ahead > 0 && (left == ahead - 1 || left > ahead);
        }
    }
    const double count = double(std::max<qint64>(ticks, 1));
    qint64 paints = 0;
    for (const int n : std::as_const(painted.paints))
        paints += n;
    state.counters["publishedPerTick"] = double(published) / count;
    state.counters["countdownShown"] = panel.store.compactPresence().showsEventCountdown() ? 1 : 0;
    state.counters["mainThreadMsPerTick"] = turns.total() / count;
    // Paint events Qt sent the panel's views: a tick drawn on the row's own window has none.
    state.counters["qtPaintsPerTick"] = double(paints) / count;
    state.counters["ownWindowShare"] = double(ownWindow) / count;
    // Ticks that showed a second drawn ahead; the main thread's time includes the drawing.
    state.counters["preparedShare"] = double(prepared) / count;
    // On X only: the replies a tick waits for wake Qt's event reader.
    if (const qint64 readerAfter = threadWakes(QStringLiteral("QXcbEventQueue")); readerBefore >= 0 && readerAfter >= 0)
        state.counters["xReaderWakesPerTick"] = double(readerAfter - readerBefore) / count;
}

// The countdown is the collapsed panel's activity: every tick is new text, published once and
// drawn. Run on an X display (QT_QPA_PLATFORM=xcb) it reaches the screen as the program's does.
void BM_MeetingClockTickShown(benchmark::State &state) { runTicks(state, Scenario, false); }

// The countdown as a small line beside a paused track, the row with the artwork and the bars.
void BM_MeetingClockTickBesideMedia(benchmark::State &state) { runTicks(state, BesideMediaScenario, false); }

// Both again, each tick with caches that hold other data.
void BM_MeetingClockTickShownCold(benchmark::State &state) { runTicks(state, Scenario, false, true); }
void BM_MeetingClockTickBesideMediaCold(benchmark::State &state) { runTicks(state, BesideMediaScenario, false, true); }

// A timer is the activity: the meeting's countdown shows nowhere, and its ticks publish nothing.
void BM_MeetingClockTickHidden(benchmark::State &state) { runTicks(state, Scenario, true); }

} // namespace

BENCHMARK(BM_MeetingClockTickShown)->Iterations(300);
BENCHMARK(BM_MeetingClockTickBesideMedia)->Iterations(300);
BENCHMARK(BM_MeetingClockTickShownCold)->Iterations(300);
BENCHMARK(BM_MeetingClockTickBesideMediaCold)->Iterations(300);
BENCHMARK(BM_MeetingClockTickHidden)->Iterations(300);
