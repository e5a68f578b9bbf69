#include "TestSupport/PaintCount.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

// The two small animated views of the media surface: the playback bars and the scrolling text.
// Both animate only while their window can be seen.

namespace {

using namespace std::chrono_literals;

class MediaMotionTest : public ::testing::Test
{
protected:
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    // A shown window holding the view at a fixed size.
    template<class View> View &shown(View *view, QSize size)
    {
        m_window = std::make_unique<QWidget>();
        auto *row = new QHBoxLayout(m_window.get());
        row->setContentsMargins(0, 0, 0, 0);
        view->setParent(m_window.get());
        view->setFixedSize(size);
        row->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
        m_window->resize(size + QSize(20, 20));
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        return *view;
    }

    ScrollingMediaText &text(QSize size = QSize(100, 20))
    {
        return shown(new ScrollingMediaText(m_time, m_time), size);
    }

    VirtualTime m_time;
    std::unique_ptr<QWidget> m_window;
};

std::vector<double> heights(const QJsonObject &snapshot)
{
    std::vector<double> out;
    for (const QJsonValue &value : snapshot.value(QStringLiteral("heights")).toArray())
        out.push_back(value.toDouble());
    return out;
}

QString longTitle() { return QStringLiteral("A title far too long for the narrow panel to hold at once"); }

} // namespace

TEST_F(MediaMotionTest, BarsLieFlatWhilePausedAndPulseOnlyWhileSeen)
{
    AudioBars &bars = shown(new AudioBars(m_time, m_time), QSize(23, 20));
    bars.configure(false, false, Qt::white);
    QJsonObject snapshot = bars.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("accessibilityLabel")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(snapshot.value(QStringLiteral("animationCount")).toInt(), 0);
    EXPECT_EQ(heights(snapshot), (std::vector<double>{3, 3, 3, 3, 3}));
    EXPECT_NEAR(snapshot.value(QStringLiteral("rgba")).toArray().at(3).toDouble(), 0.5, 0.01);

    bars.configure(true, true, Qt::white);
    snapshot = bars.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("accessibilityLabel")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(heights(snapshot), (std::vector<double>{7, 13, 18, 11, 6}));
    EXPECT_NEAR(snapshot.value(QStringLiteral("rgba")).toArray().at(3).toDouble(), 0.95, 0.01);
    EXPECT_FALSE(bars.isAnimating()) << "reduce motion keeps them still";

    bars.configure(true, false, Qt::white);
    EXPECT_TRUE(bars.isAnimating());
    EXPECT_EQ(bars.motionSnapshot().value(QStringLiteral("animationCount")).toInt(), 5);
    EXPECT_TRUE(bars.motionSnapshot().value(QStringLiteral("visible")).toBool());

    // Hidden windows hold no pulse; shown again, it starts afresh.
    m_window->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(bars.isAnimating());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(bars.isAnimating());

    // A colour change alone recolours without stopping the pulse.
    bars.configure(true, false, Qt::red);
    EXPECT_TRUE(bars.isAnimating());
    EXPECT_EQ(bars.motionSnapshot().value(QStringLiteral("rgba")).toArray().at(0).toDouble(), 1.0);

    bars.retire();
    EXPECT_FALSE(bars.isAnimating());
    EXPECT_FALSE(bars.motionSnapshot().value(QStringLiteral("playing")).toBool());
    EXPECT_TRUE(bars.testAttribute(Qt::WA_TransparentForMouseEvents)) << "clicks reach the view beneath";

    EXPECT_EQ(AudioBars::motionSnapshots(m_window.get()).size(), 1);
}

TEST_F(MediaMotionTest, BarsRedrawAtMostThirtyTimesASecondAloneOverTheirBackdrop)
{
    AudioBars &bars = shown(new AudioBars(m_time, m_time), QSize(23, 20));
    PaintCount barPaints(bars);
    PaintCount windowPaints(*m_window);
    bars.setBackdrop(QColor(Qt::black));
    bars.configure(true, false, Qt::white);
    ASSERT_TRUE(bars.isAnimating());
    QCoreApplication::processEvents();
    barPaints.count = 0;
    windowPaints.count = 0;

    // One frame per interval of at least 1/30 s, drawn from the timer itself: nothing sooner.
    EXPECT_GE(AudioBars::FrameInterval.count(), 1000 / 30);
    std::vector<double> last = heights(bars.motionSnapshot());
    for (int frame = 1; frame <= 4; ++frame) {
        m_time.advance(AudioBars::FrameInterval - 1ms);
        EXPECT_EQ(barPaints.count, frame - 1) << "a frame came sooner than the interval";
        m_time.advance(1ms);
        EXPECT_EQ(barPaints.count, frame) << "one paint per frame, without a trip through the event loop";
        const std::vector<double> now = heights(bars.motionSnapshot());
        EXPECT_NE(now, last) << "the bars move";
        last = now;
    }
    EXPECT_EQ(m_time.pendingCount(), 1) << "one timer drives the frames";
    QCoreApplication::processEvents();
    EXPECT_EQ(windowPaints.count, 0) << "the bars fill their own rectangle; nothing beneath is drawn again";
    EXPECT_FALSE(bars.drawsOnOwnWindow()) << "off screen there is no X11 window of their own";
    const QImage drawn = bars.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(0, 0), QColor(Qt::black));

    // Without a backdrop what lies beneath is drawn with them.
    bars.setBackdrop(std::nullopt);
    windowPaints.count = 0;
    m_time.advance(2 * AudioBars::FrameInterval);
    QCoreApplication::processEvents();
    EXPECT_GE(windowPaints.count, 2);

    // Paused, the timer stops and the bars lie flat.
    bars.configure(false, false, Qt::white);
    EXPECT_FALSE(bars.isAnimating());
    EXPECT_EQ(m_time.pendingCount(), 0);
    QCoreApplication::processEvents();
    barPaints.count = 0;
    m_time.advance(4 * AudioBars::FrameInterval);
    QCoreApplication::processEvents();
    EXPECT_EQ(barPaints.count, 0);
    EXPECT_EQ(heights(bars.motionSnapshot()), (std::vector<double>{3, 3, 3, 3, 3}));
}

TEST(AudioBarsTest, BarsDrawnFromRenderedImagesLookAsTheShapesDo)
{
    // Every pixel within a few levels of the shapes, for heights anywhere within a pixel, in
    // two colours, paused and playing, at two pixel ratios and off a whole pixel.
    const auto render = [](qreal ratio, const QRectF &rect, const auto &draw) {
        QImage image(QSize(30, 24) * int(ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::black);
        QPainter painter(&image);
        draw(painter, rect);
        return image;
    };
    const auto largestDifference = [](const QImage &a, const QImage &b) {
        int largest = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            }
        }
        return largest;
    };
    AudioBars::Sprites sprites;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QRectF &rect : {QRectF(0, 0, 23, 20), QRectF(3, 1.5, 23, 20)}) {
            for (const QColor &color : {QColor(Qt::white), QColor(255, 140, 0)}) {
                for (const bool playing : {true, false}) {
                    for (const double seconds : {0.0, 0.37, 1.21, 2.05, 7.7}) {
                        const AudioBars::Heights heights = AudioBars::pulseHeights(seconds);
                        const QImage shapes = render(ratio, rect, [&](QPainter &painter, const QRectF &at) {
                            AudioBars::paint(painter, at, heights, color, playing);
                        });
                        const QImage images = render(ratio, rect, [&](QPainter &painter, const QRectF &at) {
                            sprites.paint(painter, at, heights, color, playing);
                        });
                        EXPECT_LE(largestDifference(shapes, images), 4)
                            << ratio << " " << rect.y() << " " << color.name().toStdString() << " " << playing << " "
                            << seconds;
                    }
                }
            }
        }
    }

    EXPECT_GT(sprites.size(), 0) << "the last pass, at twice the pixel ratio, was drawn from images";

    // The same heights again are copies of what was rendered.
    AudioBars::Sprites again;
    const AudioBars::Heights heights = AudioBars::pulseHeights(0.5);
    QImage image(30, 24, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    again.paint(painter, QRectF(0, 0, 23, 20), heights, Qt::white, true);
    const qsizetype rendered = again.size();
    EXPECT_GT(rendered, 0);
    again.paint(painter, QRectF(0, 0, 23, 20), heights, Qt::white, true);
    EXPECT_EQ(again.size(), rendered);
    // Another colour starts afresh.
    again.paint(painter, QRectF(0, 0, 23, 20), heights, Qt::red, true);
    EXPECT_EQ(again.size(), rendered);
}

TEST(AudioBarsTest, FramesBlendedWithoutAPainterAreThePixelsThePainterDraws)
{
    // The frames sent to the bars' own window are these blended images; a pixel off would show
    // as a flicker when the panel hands the bars back to Qt. Whole pixel ratios only, as there.
    AudioBars::Sprites painted;
    AudioBars::Sprites blended;
    for (const qreal ratio : {1.0, 2.0}) {
        for (const QRectF &rect : {QRectF(0, 0, 23, 20), QRectF(0, 0, 23, 14), QRectF(0, 0, 20, 20)}) {
            for (const QColor &color : {QColor(Qt::white), QColor(255, 140, 0), QColor(40, 200, 180, 128)}) {
                for (const bool playing : {true, false}) {
                    for (const double seconds : {0.0, 0.37, 1.21, 7.7}) {
                        const AudioBars::Heights heights = AudioBars::pulseHeights(seconds);
                        QImage expected(rect.size().toSize() * int(ratio), QImage::Format_ARGB32_Premultiplied);
                        expected.setDevicePixelRatio(ratio);
                        expected.fill(Qt::black);
                        QImage frame = expected;
                        QPainter painter(&expected);
                        painted.paint(painter, rect, heights, color, playing);
                        painter.end();
                        blended.blend(frame, rect, heights, color, playing);
                        EXPECT_EQ(frame, expected) << ratio << " " << rect.height() << " " << rect.width() << " "
                                                   << color.name().toStdString() << " " << playing << " " << seconds;
                    }
                }
            }
        }
    }
}

TEST_F(MediaMotionTest, ZeroSizedBarsNeverPulse)
{
    AudioBars &bars = shown(new AudioBars(m_time, m_time), QSize(0, 20));
    bars.configure(true, false, Qt::white);
    EXPECT_FALSE(bars.isAnimating());
}

TEST_F(MediaMotionTest, LongTextSlidesAtItsPaceAndPausesAtEachEnd)
{
    ScrollingMediaText &view = text();
    view.configure(longTitle(), 15, QFont::DemiBold, Qt::white, false);
    const double overflow = view.naturalSize().width() - 100;
    ASSERT_GT(overflow, 30);
    ASSERT_TRUE(view.isAnimating());
    EXPECT_DOUBLE_EQ(view.overflow(), overflow);

    // 1.6 s of stillness, then 26 points a second to the end, 1.6 s there, and back.
    const double travel = overflow / 26;
    // The virtual clock moves in whole milliseconds, so a point of the slide is known to within
    // the distance of one: a wrong pace is off by points.
    const double oneStep = 26 * 0.001;
    EXPECT_EQ(view.offset(), 0);
    m_time.advance(1500ms);
    EXPECT_EQ(view.offset(), 0);
    m_time.advance(1100ms); // 1 s into the slide
    EXPECT_NEAR(view.offset(), -26, oneStep);
    m_time.advanceSeconds(travel - 1 + 0.8); // in the pause at the end
    EXPECT_NEAR(view.offset(), -overflow, oneStep);
    m_time.advanceSeconds(0.8 + 1); // 1 s on the way back
    EXPECT_NEAR(view.offset(), -overflow + 26, oneStep);
    m_time.advanceSeconds(travel - 1 + 0.5); // home again, the loop starts over
    EXPECT_NEAR(view.offset(), 0, oneStep);

    const QJsonObject snapshot = view.motionSnapshot();
    EXPECT_TRUE(snapshot.value(QStringLiteral("animating")).toBool());
    EXPECT_DOUBLE_EQ(snapshot.value(QStringLiteral("overflowPoints")).toDouble(), overflow);
    EXPECT_EQ(snapshot.value(QStringLiteral("viewportWidth")).toDouble(), 100);

    // The example of the loop's shape: 52 points travel 2 s in a loop of 7.2 s.
    EXPECT_DOUBLE_EQ(ScrollingMediaText::loopSeconds(52), 7.2);
    EXPECT_DOUBLE_EQ(ScrollingMediaText::offsetAt(52, 1.6 + 1), -26);
    EXPECT_DOUBLE_EQ(ScrollingMediaText::offsetAt(52, 7.2 + 0.5), 0);
}

TEST_F(MediaMotionTest, TheSlideSurvivesSmallChangesAndRestartsOnRealOnes)
{
    ScrollingMediaText &view = text();
    view.configure(longTitle(), 15, QFont::DemiBold, Qt::white, false);
    m_time.advance(2600ms);
    const double moved = view.offset();
    ASSERT_LT(moved, 0);

    // Colour and tooltip alone, or a width change under half a point: the slide goes on.
    view.configure(longTitle(), 15, QFont::DemiBold, Qt::red, false, QStringLiteral("help"));
    EXPECT_EQ(view.offset(), moved);
    EXPECT_EQ(view.toolTip(), QStringLiteral("help"));

    // Ten points wider: a new slide over the new distance, from the pause at the start.
    view.setFixedWidth(110);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isAnimating());
    EXPECT_EQ(view.offset(), 0);

    // A new text starts over too; reduce motion stops and cuts the line.
    m_time.advance(2600ms);
    view.configure(longTitle() + QStringLiteral("!"), 15, QFont::DemiBold, Qt::red, false);
    EXPECT_EQ(view.offset(), 0);
    view.configure(longTitle(), 15, QFont::DemiBold, Qt::red, true);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.toolTip(), longTitle()) << "without help text the tooltip is the text";

    // Hiding removes the slide; showing starts a fresh one.
    view.configure(longTitle(), 15, QFont::DemiBold, Qt::red, false);
    m_time.advance(2600ms);
    m_window->hide();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.isAnimating());
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isAnimating());
    EXPECT_EQ(view.offset(), 0);

    view.retire();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_TRUE(view.text().isEmpty());
    EXPECT_TRUE(view.toolTip().isEmpty());
}

TEST_F(MediaMotionTest, TextsThatFitOrBarelyOverflowStayStill)
{
    ScrollingMediaText &view = text(QSize(300, 20));
    view.configure(QStringLiteral("Blue in Green"), 15, QFont::DemiBold, Qt::white, false);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.motionSnapshot().value(QStringLiteral("overflowPoints")).toDouble(), 0);

    // One point over is cut, not scrolled.
    const int natural = int(view.naturalSize().width());
    view.setFixedWidth(natural - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.overflow(), 1);
    EXPECT_FALSE(view.isAnimating());
    view.setFixedWidth(natural - 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.isAnimating());
}

TEST_F(MediaMotionTest, VeryLongTextsAreCutAndNeverScroll)
{
    ScrollingMediaText &view = text();
    const QString whole(2000, QLatin1Char('x'));
    view.configure(whole, 15, QFont::Normal, Qt::white, false);
    EXPECT_FALSE(view.isAnimating());
    const QJsonObject snapshot = view.motionSnapshot();
    EXPECT_EQ(snapshot.value(QStringLiteral("displayUTF16Units")).toInt(), 1025);
    EXPECT_EQ(snapshot.value(QStringLiteral("accessibilityUTF16Units")).toInt(), 2000);
    EXPECT_EQ(view.accessibleName(), whole);

    // A cut never splits a surrogate pair.
    QString pairs(1023, QLatin1Char('a'));
    pairs += QString::fromUtf8("\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5"); // two notes, four units
    const ScrollingMediaText::Bounded cut = ScrollingMediaText::bounded(pairs);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.text, QString(1023, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_FALSE(ScrollingMediaText::bounded(QString(1024, QLatin1Char('a'))).truncated);
}
