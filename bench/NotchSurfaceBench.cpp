#include "Ui/Notch/MivoNotchRegion.h"
#include "Ui/Notch/MivoNotchShape.h"
#include "Ui/Notch/NotchView.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <benchmark/benchmark.h>

namespace {

// One frame of the panel body as the notch view paints it: the outline, the black fill and the
// faint edge, antialiased, at the collapsed or the expanded size.
void paintSurface(benchmark::State &state, QSize size, bool floating)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const MivoNotchShape shape{24, floating};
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
    const MivoNotchShape shape{24, false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(NotchView::maskRegion(shape, QSize(440, 298)));
    }
}

// The cuts of one expand, 17 frames from the collapsed to the expanded size: the whole outline
// rasterised on each frame (argument 0) or pieced from the corners kept for its radius (1).
void BM_MaskRegionsOfAnExpand(benchmark::State &state)
{
    const MivoNotchShape shape{24, false};
    MivoNotchRegion region;
    const bool pieced = state.range(0) != 0;
    for (auto _ : state) {
        for (int frame = 0; frame <= 16; ++frame) {
            const QRect rect(0, 0, 345 + (440 - 345) * frame / 16, 38 + (298 - 38) * frame / 16);
            benchmark::DoNotOptimize(pieced ? region.of(shape, rect) : MivoNotchRegion::rasterised(shape, rect));
        }
    }
}

} // namespace

BENCHMARK(BM_SurfaceCollapsed);
BENCHMARK(BM_SurfaceExpanded);
BENCHMARK(BM_SurfaceFloating);
BENCHMARK(BM_MaskRegion);
BENCHMARK(BM_MaskRegionsOfAnExpand)->Arg(0)->Arg(1);
