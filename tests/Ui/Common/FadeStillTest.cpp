#include "Ui/Common/FadeStill.h"

#include "TestSupport/QtMessageGuard.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <memory>

// Content drawn below full opacity: a still of it, painted by the widget around it.

namespace {

// A white square, and the count of its own paints.
class Square final : public QWidget
{
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// A black panel that paints the still of its faded child, and remembers the area of each paint.
class Panel final : public QWidget
{
public:
    using QWidget::QWidget;
    FadeStill still;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        painted += event->region();
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        still.paint(painter, *this);
    }
};

class FadeStillTest : public ::testing::Test
{
protected:
    // The panel at `size` on screen, with a square at `place` in it.
    Square *showWithSquare(QSize size, QRect place)
    {
        m_panel.resize(size);
        auto *square = new Square(&m_panel);
        square->setGeometry(place);
        m_panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_panel));
        return square;
    }

    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};
    Panel m_panel;
};

} // namespace

TEST_F(FadeStillTest, AFadedWidgetIsPaintedFromAStillAtItsOpacity)
{
    Square *square = showWithSquare(QSize(60, 40), QRect(10, 10, 20, 20));
    Panel &panel = m_panel;

    const auto centre = [&] { return panel.grab().toImage().pixelColor(20, 20); };
    EXPECT_EQ(centre(), QColor(Qt::white));

    // Fully transparent: nothing is drawn and nothing is rendered for it yet.
    panel.still.apply(square, 0);
    EXPECT_TRUE(panel.still.isActive());
    EXPECT_FALSE(square->updatesEnabled()) << "a faded widget does not paint itself";
    EXPECT_EQ(centre(), QColor(Qt::black));

    panel.still.apply(square, 0.5);
    const QColor half = centre();
    EXPECT_NEAR(half.red(), 128, 2);
    EXPECT_EQ(half.alpha(), 255);
    EXPECT_TRUE(panel.findChildren<QGraphicsEffect *>().isEmpty());

    // Opacity changes reuse the still: the square is not rendered again.
    const int paints = square->paints;
    panel.still.apply(square, 0.25);
    EXPECT_NEAR(centre().red(), 64, 2);
    EXPECT_EQ(square->paints, paints);
    // New content is rendered into the still once.
    panel.still.refresh();
    EXPECT_EQ(square->paints, paints + 1);

    // At full opacity the widget paints itself again.
    panel.still.apply(square, 1);
    EXPECT_FALSE(panel.still.isActive());
    EXPECT_TRUE(square->updatesEnabled());
    EXPECT_EQ(centre(), QColor(Qt::white));

    // Handing the still to another widget gives the first one its painting back.
    auto *other = new Square(&panel);
    other->setGeometry(30, 10, 20, 20);
    panel.still.apply(square, 0.5);
    panel.still.apply(other, 0.5);
    EXPECT_TRUE(square->updatesEnabled());
    EXPECT_FALSE(other->updatesEnabled());
    panel.still.release();
    EXPECT_TRUE(other->updatesEnabled());
}

TEST_F(FadeStillTest, KeptStillsServeTheNextFadesUntilTheContentChanges)
{
    Square *square = showWithSquare(QSize(60, 40), QRect(10, 10, 20, 20));
    Panel &panel = m_panel;
    const auto centre = [&] { return panel.grab().toImage().pixelColor(20, 20); };
    const auto fadeInAndOut = [&] {
        panel.still.apply(square, 0.5);
        EXPECT_NEAR(centre().red(), 128, 2);
        panel.still.apply(square, 1);
    };

    // Without keeping, every fade renders the widget again.
    fadeInAndOut();
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 2u);

    panel.still.setKept(true);
    fadeInAndOut();
    const int paints = square->paints;
    fadeInAndOut();
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 3u) << "the same content fades from the same still";
    EXPECT_EQ(square->paints, paints);

    // Disabled content may look different: it has a still of its own, and both are kept.
    square->setEnabled(false);
    fadeInAndOut();
    square->setEnabled(true);
    fadeInAndOut();
    square->setEnabled(false);
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 4u);
    square->setEnabled(true);

    // A change of the content, or of its size, renders it again at the next fade.
    panel.still.refresh();
    EXPECT_EQ(panel.still.takes(), 4u) << "nothing is rendered while the widget paints itself";
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 5u);
    square->resize(24, 24);
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 6u);
    panel.still.discard();
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), 7u);

    // Content that changed while enabled fades out disabled in the enabled still's pixels: that
    // still is taken again anyway before it shows. Each look has its pixels again afterwards.
    panel.still.refresh();
    quint64 allocations = panel.still.allocations();
    square->setEnabled(false);
    fadeInAndOut();
    EXPECT_EQ(panel.still.allocations(), allocations) << "the stale enabled still lends its pixels";
    square->setEnabled(true);
    fadeInAndOut();
    EXPECT_EQ(panel.still.allocations(), allocations + 1);
    square->setEnabled(false);
    fadeInAndOut();
    square->setEnabled(true);
    EXPECT_EQ(panel.still.allocations(), allocations + 1) << "kept stills that still show their content";

    // Content that leaves for good fades out in the pixels of its enabled look.
    panel.still.discard();
    panel.still.apply(square, 0.5);
    panel.still.apply(square, 1);
    allocations = panel.still.allocations();
    const quint64 takes = panel.still.takes();
    panel.still.forgetEnabledLook();
    square->setEnabled(false);
    fadeInAndOut();
    EXPECT_EQ(panel.still.allocations(), allocations) << "the forgotten enabled look lends its pixels";
    EXPECT_EQ(panel.still.takes(), takes + 1);

    // Discarded for reuse, the stills are taken again, as after any discard, but into the memory
    // they had; released, into new memory.
    panel.still.discard(FadeStill::Memory::reuse);
    square->setEnabled(true);
    fadeInAndOut();
    square->setEnabled(false);
    fadeInAndOut();
    EXPECT_EQ(panel.still.takes(), takes + 3) << "discarded stills are taken again";
    EXPECT_EQ(panel.still.allocations(), allocations + 1) << "one look's pixels are kept, not both";
    panel.still.discard(FadeStill::Memory::reuse);
    fadeInAndOut();
    EXPECT_EQ(panel.still.allocations(), allocations + 1);
    panel.still.discard();
    fadeInAndOut();
    EXPECT_EQ(panel.still.allocations(), allocations + 2);
}

TEST_F(FadeStillTest, AMaskedWidgetsFadeRepaintsOnlyWhatItsMaskLeavesVisible)
{
    Square *content = showWithSquare(QSize(200, 100), QRect(0, 0, 200, 100));
    Panel &panel = m_panel;

    // Content larger than the body it shows in, as while a panel shrinks around it.
    const QRect visible(40, 0, 120, 30);
    content->setMask(QRegion(visible));
    QCoreApplication::processEvents();
    panel.still.apply(content, 0.8);
    QCoreApplication::processEvents();
    for (const double opacity : {0.6, 0.4, 0.2}) {
        panel.painted = QRegion();
        panel.still.apply(content, opacity);
        QCoreApplication::processEvents();
        EXPECT_EQ(panel.painted, QRegion(visible)) << "at opacity " << opacity;
    }
    // A mask cut to a rounded outline repaints in one piece: the rectangle around it.
    const QRegion rounded = QRegion(visible, QRegion::Ellipse);
    ASSERT_GT(rounded.rectCount(), 4);
    content->setMask(rounded);
    QCoreApplication::processEvents();
    panel.painted = QRegion();
    panel.still.apply(content, 0.3);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.painted, QRegion(rounded.boundingRect()));

    // Without a mask the whole widget is the still's area.
    content->clearMask();
    QCoreApplication::processEvents();
    panel.painted = QRegion();
    panel.still.apply(content, 0.1);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.painted, QRegion(content->geometry()));
}

TEST_F(FadeStillTest, AHeldStillStandsInAtFullOpacityUntilTheHoldEnds)
{
    Square *square = showWithSquare(QSize(60, 40), QRect(10, 10, 20, 20));
    Panel &panel = m_panel;
    const auto centre = [&] { return panel.grab().toImage().pixelColor(20, 20); };

    panel.still.setHolding(true);
    panel.still.apply(square, 0.5);
    const quint64 takes = panel.still.takes();
    const int paints = square->paints;
    // Arrived while held: the still shows at full opacity, the widget does not paint itself.
    panel.still.apply(square, 1);
    EXPECT_TRUE(panel.still.isActive());
    EXPECT_FALSE(square->updatesEnabled());
    EXPECT_EQ(centre(), QColor(Qt::white));
    EXPECT_EQ(square->paints, paints);
    // New content is taken into the held still.
    panel.still.refresh();
    EXPECT_TRUE(panel.still.isActive());
    EXPECT_EQ(panel.still.takes(), takes + 1);

    // Once the hold ends the widget paints itself again.
    panel.still.setHolding(false);
    panel.still.apply(square, 1);
    EXPECT_FALSE(panel.still.isActive());
    EXPECT_TRUE(square->updatesEnabled());
    EXPECT_EQ(centre(), QColor(Qt::white));

    // Arrived in one step while held, from nothing shown (a fade whose first frame came at its
    // end): a still all the same.
    panel.still.setHolding(false);
    panel.still.apply(square, 1);
    panel.still.setHolding(true);
    panel.still.apply(square, 0);
    EXPECT_FALSE(square->updatesEnabled());
    const quint64 beforeJump = panel.still.takes();
    panel.still.apply(square, 1);
    EXPECT_TRUE(panel.still.isActive());
    EXPECT_FALSE(square->updatesEnabled());
    EXPECT_EQ(panel.still.takes(), beforeJump + 1);
    EXPECT_EQ(centre(), QColor(Qt::white));

    // Nothing to show as it is: a held widget whose still went stale paints itself at once.
    panel.still.setHolding(true);
    panel.still.apply(square, 0.5);
    square->resize(24, 24);
    panel.still.apply(square, 1);
    EXPECT_FALSE(panel.still.isActive());
    EXPECT_TRUE(square->updatesEnabled());
}

TEST_F(FadeStillTest, LeavingContentHeldWhileItsSurroundingsMoveIsAStillFromFullOpacity)
{
    Square *square = showWithSquare(QSize(60, 40), QRect(10, 10, 20, 20));
    Panel &panel = m_panel;
    const auto centre = [&] { return panel.grab().toImage().pixelColor(20, 20); };

    // Not held, leaving content paints itself while it is fully opaque.
    panel.still.setLeaving(true);
    panel.still.apply(square, 1);
    EXPECT_FALSE(panel.still.isActive());
    EXPECT_TRUE(square->updatesEnabled());

    // Held: the still stands in from the first frame, and the panel redraws its area with it.
    panel.still.setHolding(true);
    panel.painted = QRegion();
    const int paints = square->paints;
    panel.still.apply(square, 1);
    EXPECT_TRUE(panel.still.isActive());
    EXPECT_FALSE(square->updatesEnabled());
    EXPECT_EQ(panel.still.takes(), 1u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.painted.contains(square->geometry())) << "the still does not replace the widget";
    EXPECT_EQ(centre(), QColor(Qt::white));
    EXPECT_EQ(square->paints, paints + 1) << "only the still's render paints the widget";
    // The panel repainting around it draws the still, not the widget.
    panel.update();
    QCoreApplication::processEvents();
    EXPECT_EQ(square->paints, paints + 1);
    // The fade that follows shows the same still.
    panel.still.apply(square, 0.5);
    EXPECT_EQ(panel.still.takes(), 1u);
    EXPECT_NEAR(centre().red(), 128, 2);

    // Arriving content keeps painting itself at full opacity while held.
    panel.still.setLeaving(false);
    panel.still.release();
    panel.still.apply(square, 1);
    EXPECT_FALSE(panel.still.isActive());
    EXPECT_TRUE(square->updatesEnabled());
}
