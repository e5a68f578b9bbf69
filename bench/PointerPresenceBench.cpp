#include "Ui/Notch/PointerPresence.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

// On Wayland every move the compositor reports over one of the program's windows reaches each
// panel's pointer presence, which tells its panel once per turn of the event loop. Measured as a
// burst of moves and the turn that follows, against the same turn without any presence.

namespace {

void moveMany(benchmark::State &state, int presences)
{
    std::vector<std::unique_ptr<PointerPresence>> panels;
    for (int i = 0; i < presences; ++i)
        panels.push_back(std::make_unique<PointerPresence>(PointerPresence::Source::windowEvents));
    QWindow window;
    int step = 0;
    for (auto _ : state) {
        // A hand's motion arrives as a few moves between two turns of the event loop.
        for (int move = 0; move < 4; ++move) {
            ++step;
            for (const std::unique_ptr<PointerPresence> &panel : panels)
                panel->moved(&window, QPoint(step % 200, 5));
        }
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}

} // namespace

// Without any presence: the turn alone.
static void BM_PointerPresenceNone(benchmark::State &state) { moveMany(state, 0); }
BENCHMARK(BM_PointerPresenceNone);

// Two panels' presences (two displays) hearing every move.
static void BM_PointerPresenceTwoPanels(benchmark::State &state) { moveMany(state, 2); }
BENCHMARK(BM_PointerPresenceTwoPanels);
