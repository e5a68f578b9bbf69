#include "Ui/Notch/PointerPresence.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimerEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// On Wayland each panel's pointer presence filters every event of the application, so its cost
// is paid by every event the program handles. Measured through a real send, against the same
// send without any presence.

namespace {

class Receiver final : public QObject
{
public:
    bool event(QEvent *event) override
    {
        benchmark::DoNotOptimize(event->type());
        return true;
    }
};

void sendMany(benchmark::State &state, int presences, bool windowEvents)
{
    std::vector<std::unique_ptr<PointerPresence>> filters;
    for (int i = 0; i < presences; ++i)
        filters.push_back(std::make_unique<PointerPresence>(windowEvents ? PointerPresence::Source::windowEvents
                                                                         : PointerPresence::Source::askedPosition));
    QWindow window;
    Receiver object;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QTimerEvent timer(1);
    for (auto _ : state) {
        // A timer on an ordinary object (the common event) and a move on a window.
        QCoreApplication::sendEvent(&object, &timer);
        QCoreApplication::sendEvent(&window, &move);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

} // namespace

// Without the filter: the cost of the sends alone.
static void BM_PointerPresenceNone(benchmark::State &state) { sendMany(state, 0, false); }
BENCHMARK(BM_PointerPresenceNone);

// Two panels' presences (two displays) filtering every event.
static void BM_PointerPresenceTwoPanels(benchmark::State &state) { sendMany(state, 2, true); }
BENCHMARK(BM_PointerPresenceTwoPanels);
