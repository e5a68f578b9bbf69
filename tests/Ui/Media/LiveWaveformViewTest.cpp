#include "Ui/Media/LiveWaveformView.h"

#include "Services/Media/AudioWaveformController.h"
#include "TestSupport/VirtualTime.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The controller publishes only what its capture measured; these tests set its levels through
// the one path a test may take, the test access below.
class AudioWaveformControllerTestAccess
{
public:
    static void publish(AudioWaveformController &waveform, const QList<double> &levels, bool available)
    {
        waveform.m_levels = levels;
        waveform.m_available = available;
        Q_EMIT waveform.levelsChanged(levels);
        Q_EMIT waveform.availableChanged(available);
    }
    static void setError(AudioWaveformController &waveform, const std::optional<QString> &error)
    {
        waveform.setLastError(error);
    }
};

TEST(LiveWaveformViewTest, BarsFollowTheLevelsOnlyWhileFreshLevelsArrive)
{
    VirtualTime time;
    AudioWaveformController waveform(time, time, nullptr, BundleInfo::fromBuild());
    LiveWaveformView view(waveform, true, QColor(Qt::white));
    EXPECT_EQ(view.size(), QSize(28, 20));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    AudioWaveformControllerTestAccess::publish(waveform, {0.5, 1, 1.5, -0.2, nan, inf, 0, 0.25}, false);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.barHeight(i), 2) << "without fresh levels every bar is flat";
    EXPECT_EQ(view.barOpacity(), 0.4);
    EXPECT_EQ(view.label(), QStringLiteral("Playing"));
    view.configure(false, QColor(Qt::white));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Paused"));

    AudioWaveformControllerTestAccess::publish(waveform, {0.5, 1, 1.5, -0.2, nan, inf, 0, 0.25}, true);
    const std::vector<double> heights{10, 18, 18, 2, 2, 2, 2, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.barHeight(i), heights[size_t(i)]) << i;
    EXPECT_EQ(view.barHeight(8), 2);
    EXPECT_EQ(view.barHeight(-1), 2);
    EXPECT_EQ(view.barOpacity(), 0.95);
    EXPECT_EQ(view.accessibleName(), QStringLiteral("System audio levels"));
    EXPECT_EQ(view.accessibleDescription(), waveform.status());

    // Fewer levels than bars: the missing ones are flat.
    AudioWaveformControllerTestAccess::publish(waveform, {1, 1}, true);
    EXPECT_EQ(view.barHeight(1), 18);
    EXPECT_EQ(view.barHeight(2), 2);

    EXPECT_EQ(view.toolTip(), waveform.status());
    AudioWaveformControllerTestAccess::setError(waveform, QStringLiteral("Something failed."));
    EXPECT_EQ(view.toolTip(), QStringLiteral("Something failed."));
    AudioWaveformControllerTestAccess::setError(waveform, std::nullopt);
    EXPECT_EQ(view.toolTip(), waveform.status());

    // The newest level is drawn on the right, from the middle line up and down.
    AudioWaveformControllerTestAccess::publish(waveform, {0, 0, 0, 0, 0, 0, 0, 1}, true);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    view.render(&frame);
    EXPECT_GT(qRed(frame.pixel(26, 2)), 128) << "the last bar reaches near the top";
    EXPECT_LT(qRed(frame.pixel(2, 2)), 16) << "the first bar stays at the middle";
}
