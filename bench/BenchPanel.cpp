/*
 * Sets up a playing panel for the benchmarks and gives them event loop waits, a CPU clock and a
 * paint count to measure it with. The constructor starts the store, then the controller, and waits
 * until the bars animate; the accessors go from controller to panel to view to bars, each passing
 * on null when an earlier step has nothing.
 */
#include "BenchPanel.h"

#include "Services/Media/MediaController.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QEvent>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <ctime>

double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void runUntil(const std::function<bool()> &done, int milliseconds)
{
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(milliseconds);
    QTimer check;
    // Without a predicate only the limit timer ends the loop, which is how runFor waits its full
    // time.
    if (done) {
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        check.start(5);
    }
    // Asked once before the loop, so a condition that already holds returns at once without
    // running any events. Running out of time is not reported; callers check the state themselves.
    if (!(done && done()))
        loop.exec();
}

void runFor(int milliseconds) { runUntil(nullptr, milliseconds); }

// Covers the descendants at all depths that exist now; widgets created later are not counted.
void PaintCounter::watch(QWidget *root)
{
    root->installEventFilter(this);
    for (QWidget *child : root->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        ++paints[watched];
    else if (event->type() == QEvent::Resize && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
        ++resizes;
    // Never consumes the event, so the watched widgets paint and resize as usual.
    return false;
}

PlayingPanel::PlayingPanel()
{
    QFile demo(QStringLiteral(TESSARYN_BENCH_DEMO_SCENARIO));
    // On failure the controller stays null, so ready() is false and panel() returns null.
    if (!demo.open(QIODevice::ReadOnly) || !bench.host.applyScenario(demo.readAll()))
        return;
    bench.store.start();
    controller = std::make_unique<NotchPanelController>(bench.store);
    controller->start();
    runUntil([this] { return bench.store.media().state().isPlaying && view(); }, 5000);
    bench.store.expand();
    runFor(600);
    bench.store.collapse();
    runUntil([this] { return ready(); }, 5000);
    runFor(500);
}

NotchPanel *PlayingPanel::panel() const
{
    const QList<quint32> ids = controller ? controller->displayIds() : QList<quint32>();
    return ids.isEmpty() ? nullptr : controller->panel(ids.first());
}

NotchView *PlayingPanel::view() const
{
    NotchPanel *window = panel();
    return window ? static_cast<PanelTrackingView *>(window->content())->hosting() : nullptr;
}

AudioBars *PlayingPanel::bars() const
{
    NotchView *notch = view();
    if (!notch || !notch->compactButton())
        return nullptr;
    return notch->compactButton()->findChild<AudioBars *>();
}

bool PlayingPanel::ready() const { return bars() && bars()->isAnimating(); }

// Needs a panel to exist, because the first display id is taken without a check. Returns after two
// seconds even if the panel is still moving.
void PlayingPanel::toggle(bool expand)
{
    expand ? bench.store.expand() : bench.store.collapse();
    const quint32 id = controller->displayIds().first();
    runUntil([&] { return !controller->isLayoutPending() && !controller->isAnimating(id); }, 2000);
}
