/*
 * Checks the capsule-shaped button by its size, its pixels and its click. Expected sizes are
 * worked out from the font metrics, and the looks are read as grey levels from images rendered on
 * the black panel.
 */
#include "Ui/Common/PillButton.h"

#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/PillButtonStyle.h"

#include <QtGui/QFontMetricsF>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using ViewRendering::inkBounds;
using ViewRendering::renderOnPanel;

namespace {

// Grey level of the capsule just inside its left end, away from the label.
int capsuleLevel(const QImage &image) { return qRed(image.pixel(8, image.height() / 2)); }

} // namespace

TEST(PillButtonTest, SizeIsThePaddedLabel)
{
    const QString label = QStringLiteral("Open Settings");
    const QFontMetricsF metrics(PillButtonStyle::font());
    const QSize size = PillButtonStyle::sizeFor(label);
    // The padding is 24 across and 14 down in total. Rounding up keeps a fractional text width
    // from being cut.
    EXPECT_EQ(size.width(), int(std::ceil(metrics.horizontalAdvance(label) + 24)));
    EXPECT_EQ(size.height(), int(std::ceil(metrics.height() + 14)));
    EXPECT_EQ(PillButtonStyle::font().pixelSize(), 11);
    EXPECT_EQ(PillButtonStyle::font().weight(), QFont::Medium);
    EXPECT_EQ(PillButton(label).sizeHint(), size);
}

TEST(PillButtonTest, PressedAndDisabledLooks)
{
    PillButton button(QStringLiteral("Retry"));
    const QSize size = button.sizeHint();

    const QImage released = renderOnPanel(button, size);
    // A capsule: the corners stay black, the middle of the left end is lit.
    EXPECT_EQ(qRed(released.pixel(0, 0)), 0);
    // White at opacity a over black gives grey 255 × a: about 22 here, 38 when pressed and 8 when
    // disabled.
    EXPECT_NEAR(capsuleLevel(released), 255 * 0.085, 3);
    // Leaves out the 12 pixels of padding at each end; the threshold of 60 lies well above the
    // capsule's own 22.
    const QRect label = inkBounds(released, QRect(12, 0, size.width() - 24, size.height()), 60);
    ASSERT_FALSE(label.isNull());
    EXPECT_NEAR(label.center().x(), size.width() / 2, 2);

    button.setDown(true);
    const QImage pressed = renderOnPanel(button, size);
    EXPECT_NEAR(capsuleLevel(pressed), 255 * 0.15, 3);

    // Released first, so that the disabled look is measured against the normal fill and not the
    // pressed one.
    button.setDown(false);
    button.setEnabled(false);
    const QImage disabled = renderOnPanel(button, size);
    EXPECT_NEAR(capsuleLevel(disabled), 255 * 0.085 * 0.35, 3);
}

TEST(PillButtonTest, ClicksAndKeepsAmpersandsLiteral)
{
    PillButton button(QStringLiteral("Save & Close"));
    button.resize(button.sizeHint());
    QSignalSpy clicked(&button, &PillButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // A QAbstractButton takes "&" in its text as a shortcut marker, so the label is kept out of
    // text() and offered through the accessible name.
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Save & Close"));
    EXPECT_TRUE(button.text().isEmpty()) << "no mnemonic is made from the label";
}
