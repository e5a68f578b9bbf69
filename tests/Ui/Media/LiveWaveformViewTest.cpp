/*
 * Checks how the waveform view turns published audio levels into bar heights, opacity, texts and
 * pixels. The test writes levels, freshness, error and sentence into a plain panel and calls
 * publish(), after which the view is expected to have caught up.
 */
#include "Ui/Media/LiveWaveformView.h"

#include "TestSupport/Store/PlainWaveformPanel.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(LiveWaveformViewTest, BarsFollowTheLevelsOnlyWhileFreshLevelsArrive)
{
    // Declared before the view, which is built on it, so that it is destroyed after the view.
    PlainWaveformPanel waveform;
    LiveWaveformView view(waveform, true, QColor(Qt::white));
    const auto publish = [&waveform](const QList<double> &levels, bool available) {
        waveform.bars = levels;
        waveform.fresh = available;
        waveform.publish();
    };
    EXPECT_EQ(view.size(), QSize(28, 20));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    publish({0.5, 1, 1.5, -0.2, nan, inf, 0, 0.25}, false);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.barHeight(i), 2) << "without fresh levels every bar is flat";
    EXPECT_EQ(view.barOpacity(), 0.4);
    EXPECT_EQ(view.label(), QStringLiteral("Playing"));
    view.configure(false, QColor(Qt::white));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Paused"));

    publish({0.5, 1, 1.5, -0.2, nan, inf, 0, 0.25}, true);
    // A height is 2 + 16 × level with the level held to 0 to 1: 0.5 gives 10, 0.25 gives 6 and 1.5
    // stays at 18. NaN and infinity both count as flat, so infinity does not become a full bar.
    const std::vector<double> heights{10, 18, 18, 2, 2, 2, 2, 6};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(view.barHeight(i), heights[size_t(i)]) << i;
    // Indexes outside the eight bars give the flat height.
    EXPECT_EQ(view.barHeight(8), 2);
    EXPECT_EQ(view.barHeight(-1), 2);
    EXPECT_EQ(view.barOpacity(), 0.95);
    // Fresh levels take precedence over the paused state set above.
    EXPECT_EQ(view.accessibleName(), QStringLiteral("System audio levels"));
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("Live waveform is off."));

    // Fewer levels than bars: the missing ones are flat.
    publish({1, 1}, true);
    EXPECT_EQ(view.barHeight(1), 18);
    EXPECT_EQ(view.barHeight(2), 2);

    EXPECT_EQ(view.toolTip(), QStringLiteral("Live waveform is off."));
    waveform.error = QStringLiteral("Something failed.");
    waveform.publish();
    EXPECT_EQ(view.toolTip(), QStringLiteral("Something failed."));
    waveform.error.reset();
    waveform.publish();
    EXPECT_EQ(view.toolTip(), QStringLiteral("Live waveform is off."));
    waveform.sentence = QStringLiteral("Reading the playing output.");
    waveform.publish();
    EXPECT_EQ(view.toolTip(), QStringLiteral("Reading the playing output."));
    EXPECT_EQ(view.accessibleDescription(), QStringLiteral("Reading the playing output."));

    // The newest level is drawn on the right, from the middle line up and down.
    publish({0, 0, 0, 0, 0, 0, 0, 1}, true);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    view.render(&frame);
    // A bar of 18 centred in a height of 20 covers rows 1 to 18, so row 2 is lit; a flat bar
    // covers only rows 9 and 10.
    EXPECT_GT(qRed(frame.pixel(26, 2)), 128) << "the last bar reaches near the top";
    EXPECT_LT(qRed(frame.pixel(2, 2)), 16) << "the first bar stays at the middle";
}
