#include "Ui/Common/IconButton.h"

#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/QuietButtonStyle.h"

#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QHBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

using ViewRendering::inkBounds;
using ViewRendering::renderOnPanel;

namespace {

int brightest(const QImage &image)
{
    int level = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            level = std::max(level, qRed(image.pixel(x, y)));
        }
    }
    return level;
}

} // namespace

TEST(IconButtonTest, IsATwentyFourPointButtonLabelledForAccessibility)
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *button = new IconButton(QStringLiteral("plus"), QStringLiteral("Add files to tray"), 11, true);
    layout->addWidget(button);
    host.resize(300, 100); // a roomy parent does not stretch it
    layout->activate();
    EXPECT_EQ(button->size(), QSize(24, 24));
    EXPECT_EQ(button->sizeHint(), QSize(24, 24));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Add files to tray"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Add files to tray"));
    EXPECT_EQ(button->symbolSize(), 11);

    button->setLabel(QStringLiteral("Share tray files"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Share tray files"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Share tray files"));
}

TEST(IconButtonTest, ALabelThatLooksLikeMarkupIsShownAsWritten)
{
    IconButton button(QStringLiteral("plus"), QStringLiteral("Remove <b>notes</b>.txt"), 11, false);
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Remove <b>notes</b>.txt"));
    QTextDocument shown;
    shown.setHtml(button.toolTip());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Remove <b>notes</b>.txt"));
}

TEST(IconButtonTest, KeyboardFocusOnlyWhenAllowed)
{
    QWidget host;
    auto *layout = new QHBoxLayout(&host);
    auto *first = new IconButton(QStringLiteral("plus"), QStringLiteral("Add"), 11, true);
    auto *quiet = new IconButton(QStringLiteral("trash"), QStringLiteral("Clear"), 11, false);
    auto *last = new IconButton(QStringLiteral("plus"), QStringLiteral("More"), 11, true);
    layout->addWidget(first);
    layout->addWidget(quiet);
    layout->addWidget(last);
    // The off-screen platform cannot pass the fixed button sizes on to its window.
    ExpectQtMessage sizeHints(QStringLiteral("propagateSizeHints"), 0);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    first->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(quiet->focusPolicy(), Qt::NoFocus);
    // Tab skips the button that does not take focus.
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_TRUE(last->hasFocus());
    // A click acts without moving focus.
    QSignalSpy clicked(quiet, &QAbstractButton::clicked);
    QTest::mouseClick(quiet, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(last->hasFocus());
    // Space activates the focused button.
    QSignalSpy lastClicked(last, &QAbstractButton::clicked);
    QTest::keyClick(last, Qt::Key_Space);
    EXPECT_EQ(lastClicked.count(), 1);
}

TEST(IconButtonTest, HitAreaIsTheRoundedSquare)
{
    IconButton button(QStringLiteral("plus"), QStringLiteral("Add"), 11, false);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    const struct
    {
        QPoint point;
        bool hits;
    } cases[] = {
        {{12, 12}, true}, {{1, 12}, true},                                    // the middle of an edge
        {{12, 22}, true}, {{0, 1}, false},                                    // cut off by the 7-point corner
        {{1, 0}, false},  {{23, 23}, false}, {{1, 1}, false}, {{3, 3}, true}, // inside the corner's arc
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        clicked.clear();
        QTest::mousePress(&button, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(button.isDown(), c.hits);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(clicked.count(), c.hits ? 1 : 0);
    }
}

TEST(IconButtonTest, DrawsQuietlyAndDimsWhenDisabled)
{
    IconButton button(QStringLiteral("plus"), QStringLiteral("Add"), 14, false);
    const QSize size(24, 24);

    const QImage released = renderOnPanel(button, size);
    const QRect ink = inkBounds(released, QRect(QPoint(0, 0), size));
    ASSERT_FALSE(ink.isNull());
    // The symbol is centred and about its requested size.
    EXPECT_NEAR(ink.center().x(), 11.5, 1.5);
    EXPECT_NEAR(ink.center().y(), 11.5, 1.5);
    EXPECT_LE(ink.width(), 15);
    EXPECT_GE(ink.width(), 8);
    // White at 0.8 where the glyph covers a pixel fully; antialiased strokes may only come close.
    const int enabledLevel = brightest(released);
    EXPECT_LE(enabledLevel, 255 * 0.8 + 2);
    EXPECT_GE(enabledLevel, 255 * 0.6);
    // No backing while released: the edges stay black.
    EXPECT_EQ(qRed(released.pixel(1, 12)), 0);

    button.setDown(true);
    const QImage pressed = renderOnPanel(button, size);
    // Pressed, the glyph dims (0.55 over the 0.12 backing) and the backing fills the square.
    EXPECT_LT(brightest(pressed), enabledLevel - 20);
    EXPECT_NEAR(qRed(pressed.pixel(1, 12)), 255 * 0.12, 3);
    EXPECT_EQ(qRed(pressed.pixel(0, 0)), 0); // rounded corner

    button.setDown(false);
    button.setEnabled(false);
    const QImage disabled = renderOnPanel(button, size);
    EXPECT_NEAR(brightest(disabled), enabledLevel * 0.35, 2);
    const QRect dimInk = inkBounds(disabled, QRect(QPoint(0, 0), size), 4);
    ASSERT_FALSE(dimInk.isNull());
    EXPECT_NEAR(dimInk.center().x(), ink.center().x(), 1);
    EXPECT_NEAR(dimInk.center().y(), ink.center().y(), 1);
}

TEST(IconButtonTest, DisabledQuietStyleDimsTheComposedResult)
{
    // A label drawn over the pressed backing: dimming the whole keeps the overlap at
    // 0.35 of its composed level instead of letting the backing add through.
    const auto render = [](bool enabled) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        QuietButtonStyle::paint(painter, QRectF(0, 0, 40, 40), true, enabled,
                                [](QPainter &p, const QColor &c) { p.fillRect(QRectF(10, 10, 20, 20), c); });
        return image;
    };
    const QImage enabled = render(true);
    const QImage disabled = render(false);
    // Composed: 0.55 over 0.12 = 0.604.
    EXPECT_NEAR(qRed(enabled.pixel(20, 20)), 255 * 0.604, 2);
    EXPECT_NEAR(qRed(disabled.pixel(20, 20)), 255 * 0.604 * 0.35, 2);
    EXPECT_NEAR(qRed(disabled.pixel(3, 20)), 255 * 0.12 * 0.35, 2);
}
