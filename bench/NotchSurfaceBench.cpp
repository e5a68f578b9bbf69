#include "Ui/Notch/NotchBody.h"
#include "Ui/Notch/NotchRegion.h"
#include "Ui/Notch/NotchShape.h"
#include "Ui/Notch/NotchView.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <benchmark/benchmark.h>

namespace {

// One frame of the panel body as the notch view paints it: the outline, the black fill and the
// faint edge, antialiased, at the collapsed or the expanded size.
void paintSurface(benchmark::State &state, QSize size, bool floating)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const NotchShape shape{24, floating};
    QPen edge(QColor::fromRgbF(1, 1, 1, 0.085f), 0.6);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = shape.path(QRectF(QPointF(0, 0), QSizeF(size)));
        painter.fillPath(path, Qt::black);
        painter.strokePath(path, edge);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_SurfaceCollapsed(benchmark::State &state) { paintSurface(state, QSize(345, 38), false); }
void BM_SurfaceExpanded(benchmark::State &state) { paintSurface(state, QSize(440, 298), false); }
void BM_SurfaceFloating(benchmark::State &state) { paintSurface(state, QSize(440, 298), true); }

// The window mask a panel without a compositor sets on every frame of a resize.
void BM_MaskRegion(benchmark::State &state)
{
    const NotchShape shape{24, false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(NotchView::maskRegion(shape, QSize(440, 298)));
    }
}

// The cuts of one expand, 17 frames from the collapsed to the expanded size: the whole outline
// rasterised on each frame (argument 0) or pieced from the corners kept for its radius (1).
void BM_MaskRegionsOfAnExpand(benchmark::State &state)
{
    const NotchShape shape{24, false};
    NotchRegion region;
    const bool pieced = state.range(0) != 0;
    for (auto _ : state) {
        for (int frame = 0; frame <= 16; ++frame) {
            const QRect rect(0, 0, 345 + (440 - 345) * frame / 16, 38 + (298 - 38) * frame / 16);
            benchmark::DoNotOptimize(pieced ? region.of(shape, rect) : NotchRegion::rasterised(shape, rect));
        }
    }
}

// The body's pixels of one expand as its frames repaint them: 17 frames from the collapsed to the
// expanded size, each the band between the old and the new outline, one rectangle of it at a time
// from the corner tiles kept for the shape, onto a window's worth of pixels.
void BM_BodyBandsOfAnExpand(benchmark::State &state)
{
    const NotchShape shape{24, false};
    const NotchBody::Edge edge{QColor::fromRgbF(1, 1, 1, 0.085f), 0.6, false};
    QImage window(QSize(440, 298), QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::black);
    NotchBody body;
    const auto frame = [](int step) {
        const int width = 345 + (440 - 345) * step / 16;
        return QRect((440 - width) / 2, 0, width, 38 + (298 - 38) * step / 16);
    };
    for (auto _ : state) {
        QPainter painter(&window);
        painter.setRenderHint(QPainter::Antialiasing);
        for (int step = 1; step <= 16; ++step) {
            const QRect before = frame(step - 1);
            const QRect after = frame(step);
            if (!NotchBody::tiles(shape, after, 1, edge))
                continue;
            const QRect kept = before.intersected(after).adjusted(30, 0, -30, -30);
            for (const QRect &area : QRegion(before.united(after)) - QRegion(kept)) {
                painter.save();
                painter.setClipRect(area);
                body.paintTiles(painter, shape, after, edge, NotchBody::Backdrop::black);
                painter.restore();
            }
        }
        painter.end();
        benchmark::DoNotOptimize(window.constBits());
    }
}

} // namespace

BENCHMARK(BM_SurfaceCollapsed);
BENCHMARK(BM_SurfaceExpanded);
BENCHMARK(BM_SurfaceFloating);
BENCHMARK(BM_MaskRegion);
BENCHMARK(BM_MaskRegionsOfAnExpand)->Arg(0)->Arg(1);
BENCHMARK(BM_BodyBandsOfAnExpand)->Unit(benchmark::kMicrosecond);
