/*
 * Checks a text label through the sizes it reports and the pixels it paints. The expected numbers
 * are computed from the metrics of the label's own font, so they hold for whatever font the
 * machine supplies. One test also paints the label at the very height it asked for, tying the
 * reported size to the drawn result.
 */
#include "Ui/Common/WrappingLabel.h"

#include "TestSupport/Ui/ViewRendering.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPalette>

#include <gtest/gtest.h>

#include <cmath>

using ViewRendering::inkBounds;
using ViewRendering::renderOnPanel;

namespace {

void makeWhite(QWidget &widget)
{
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    widget.setPalette(palette);
}

} // namespace

TEST(WrappingLabelTest, AWordWiderThanTheLineBreaksInsideInsteadOfBeingCut)
{
    const QString word = QStringLiteral("Supercalifragilisticexpialidocious-and-then-some-more-letters");
    WrappingLabel label(word);
    makeWhite(label);
    const QFontMetricsF metrics(label.font());
    const qreal natural = metrics.horizontalAdvance(word);
    const int width = 60;
    // Guards the premise: the word is over 180 pixels wide, so at 60 it needs at least four lines.
    ASSERT_GT(natural, 3 * width);

    const int height = label.heightForWidth(width);
    // A lower bound only, since a break can leave space at a line's end: 400 pixels of text at 60
    // gives ceil(6.67) = 7 lines.
    const int minimumLines = int(std::ceil(natural / width));
    EXPECT_GE(height, int(minimumLines * metrics.lineSpacing()) - 1);
    EXPECT_LE(label.minimumSizeHint().width(), width) << "any width is allowed";

    const QImage image = renderOnPanel(label, QSize(width, height));
    const QRect ink = inkBounds(image, image.rect());
    EXPECT_GE(ink.left(), 0);
    EXPECT_LE(ink.right(), width - 1);
    EXPECT_GE(ink.bottom(), height - int(metrics.lineSpacing())) << "the last line is drawn";
}

TEST(WrappingLabelTest, KeepsTheTextPlainAndItsOwnLineBreaks)
{
    WrappingLabel label(QStringLiteral("<b>first</b>\nsecond"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    const QFontMetricsF metrics(label.font());
    const QSize hint = label.sizeHint();
    EXPECT_EQ(hint.width(), int(std::ceil(metrics.horizontalAdvance(QStringLiteral("<b>first</b>")))));
    EXPECT_NEAR(hint.height(), 2 * metrics.height(), 2) << "two lines at the natural width";
    EXPECT_EQ(WrappingLabel(QString()).heightForWidth(100), 0);
}

TEST(WrappingLabelTest, TheHeightFollowsTheTextTheFontAndTheWidthItWasLastAskedFor)
{
    WrappingLabel label(QStringLiteral("Short"));
    const int oneLine = label.heightForWidth(80);
    ASSERT_GT(oneLine, 0);
    EXPECT_EQ(label.heightForWidth(80), oneLine);

    label.setText(QStringLiteral("Several words that need more than one line ").repeated(4));
    const int wrapped = label.heightForWidth(80);
    EXPECT_GT(wrapped, 3 * oneLine);
    EXPECT_LT(label.heightForWidth(400), wrapped) << "a wider line takes fewer lines";
    // Going back to 80 after asking for 400 must not return the height of the last width asked
    // for.
    EXPECT_EQ(label.heightForWidth(80), wrapped);

    QFont larger = label.font();
    larger.setPixelSize(2 * QFontMetricsF(label.font()).height());
    label.setFont(larger);
    EXPECT_GT(label.heightForWidth(80), wrapped);

    label.setText(QString());
    EXPECT_EQ(label.heightForWidth(80), 0);
}
