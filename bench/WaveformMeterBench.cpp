/*
 * Times two ends of the live waveform separately: taking in one captured audio buffer, and
 * painting the view into an image in memory. Neither loop runs an event loop, so timers and queued
 * work stay out of the figures.
 */
#include "Base/BundleInfo.h"
#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "Services/Media/AudioWaveformController.h"
#include "Services/Media/WaveformAudioReceiver.h"
#include "Store/StoreWaveformPanel.h"
#include "Ui/Media/LiveWaveformView.h"

#include <QtGui/QImage>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// One 10 ms buffer of interleaved stereo at 48 kHz, as the capture delivers 100 a second.
void BM_WaveformMeterStereoBuffer(benchmark::State &state)
{
    SystemClock clock;
    WaveformAudioReceiver receiver(clock);
    std::vector<float> samples(480 * 2);
    // The index runs across both channels, so left and right get neighbouring points of one sine
    // with a peak of 0.5.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(double(i) * 0.03));
    AudioCapture::SampleBuffer buffer;
    buffer.description = AudioCapture::StreamDescription{
        48000, AudioCapture::LinearPCM, AudioCapture::FloatFlag | AudioCapture::PackedFlag, 8, 2, 32};
    buffer.frames = 480;
    buffer.bufferCount = 1;
    // 960 floats of 4 bytes are 3,840 bytes, matching 480 stereo frames. The buffer only points at
    // the vector's memory, so `samples` must not be resized or destroyed while it is in use.
    buffer.buffers[0] = {2, quint32(samples.size() * sizeof(float)), samples.data()};
    for (auto _ : state)
        receiver.didOutput(buffer);
    benchmark::DoNotOptimize(receiver.mailbox());
}
BENCHMARK(BM_WaveformMeterStereoBuffer)->Unit(benchmark::kMicrosecond);

// The view repaints on every meter tick (20 a second) while levels arrive.
void BM_LiveWaveformViewRepaint(benchmark::State &state)
{
    SystemClock clock;
    QtScheduler scheduler(clock);
    AudioWaveformController controller(clock, scheduler, nullptr, BundleInfo());
    StoreWaveformPanel panel(controller);
    LiveWaveformView view(panel, true, QColor(110, 231, 183));
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared in each pass so that translucent painting does not build up on the last frame;
        // the fill is part of the measured time.
        image.fill(Qt::black);
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_LiveWaveformViewRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
