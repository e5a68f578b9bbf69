/*
 * Builds empty-state surfaces from a symbol name, a title, a message and an optional button, then
 * checks the widgets that result. The first tests inspect child widgets directly: whether a button
 * exists, what pressing it does, and which text, font and colour the labels carry. The later ones
 * render the surface at a chosen size and compare the drawn pixels and the child geometry with the
 * space given. Labels are looked up by object name, so the names "title" and "message" are part of
 * what the surface has to keep.
 */
#include "Ui/Common/EmptySurface.h"

#include "TestSupport/Ui/ViewRendering.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Common/SymbolLabel.h"

#include <QtGui/QFontMetrics>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

using ViewRendering::inkBounds;
using ViewRendering::renderOnPanel;

namespace {

// Searches the surface's descendants by object name and returns null when none matches. The
// surface keeps ownership of the label.
QLabel *label(const EmptySurface &surface, const char *name)
{
    return surface.findChild<QLabel *>(QString::fromLatin1(name));
}

} // namespace

TEST(EmptySurfaceTest, ButtonOnlyWithBothTitleAndAction)
{
    int runs = 0;
    // The cases share this one counter by reference, so the single check after the loop covers all
    // four constructions.
    const std::function<void()> action = [&runs] { ++runs; };
    const struct
    {
        const char *name;
        std::optional<QString> title;
        // A nullptr here becomes an empty std::function, which is how a case says it has no
        // action.
        std::function<void()> action;
        bool button;
    } cases[] = {
        {"title and action", QStringLiteral("Open Settings"), action, true},
        {"title without action", QStringLiteral("Open Settings"), nullptr, false},
        {"action without title", std::nullopt, action, false},
        {"neither", std::nullopt, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The static rule and the built widget are checked against the same expectation, so the
        // two cannot drift apart unnoticed.
        EXPECT_EQ(EmptySurface::showsButton(c.title, c.action), c.button);
        const EmptySurface surface(QStringLiteral("tray"), QStringLiteral("No files"),
                                   QStringLiteral("Drop files here."), c.title, c.action);
        EXPECT_EQ(surface.button() != nullptr, c.button);
        // Counting children also catches a button that was created but is not reported by
        // button().
        EXPECT_EQ(surface.findChildren<PillButton *>().size(), c.button ? 1 : 0);
    }
    EXPECT_EQ(runs, 0) << "building a surface runs nothing";
}

TEST(EmptySurfaceTest, PressingTheButtonRunsTheActionOnce)
{
    int runs = 0;
    // Qt button text treats a single ampersand as a shortcut marker, so this title shows whether
    // the label and accessible name keep it literally.
    EmptySurface surface(QStringLiteral("music.note"), QStringLiteral("Nothing playing"),
                         QStringLiteral("Start music in any player."), QStringLiteral("Rock & Roll"),
                         [&runs] { ++runs; });
    surface.resize(300, 200);
    PillButton *button = surface.button();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->label(), QStringLiteral("Rock & Roll"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Rock & Roll"));

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // A programmatic click is a second route to the same action; the count going from 1 to 2 shows
    // that it too runs the action just once.
    button->click();
    EXPECT_EQ(runs, 2);
}

TEST(EmptySurfaceTest, ShowsItsTextsAsPlainTextInTheirStyles)
{
    const QString title = QStringLiteral("<b>No</b> events");
    const QString message = QStringLiteral("<i>Calendar</i> access is off & nothing is shown.");
    EmptySurface surface(QStringLiteral("calendar"), title, message);

    QLabel *titleLabel = label(surface, "title");
    QLabel *messageLabel = label(surface, "message");
    ASSERT_NE(titleLabel, nullptr);
    ASSERT_NE(messageLabel, nullptr);
    EXPECT_EQ(titleLabel->text(), title);
    // text() returns the raw string even when a label renders it as rich text, so only the format
    // proves that the tags are shown as typed.
    EXPECT_EQ(titleLabel->textFormat(), Qt::PlainText);
    EXPECT_EQ(messageLabel->text(), message);
    EXPECT_EQ(messageLabel->textFormat(), Qt::PlainText);

    // pixelSize() is -1 for a font sized in points, so this also pins the unit.
    EXPECT_EQ(titleLabel->font().pixelSize(), 13);
    EXPECT_EQ(titleLabel->font().weight(), QFont::DemiBold);
    EXPECT_EQ(messageLabel->font().pixelSize(), 11);
    EXPECT_EQ(messageLabel->font().weight(), QFont::Normal);
    EXPECT_EQ(messageLabel->palette().color(QPalette::WindowText), NotchStyle::secondary());
    EXPECT_TRUE(messageLabel->alignment().testFlag(Qt::AlignHCenter));

    auto *symbol = surface.findChild<SymbolLabel *>();
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->symbol(), QStringLiteral("calendar"));
    EXPECT_EQ(symbol->pixelSize(), 25);
    EXPECT_EQ(symbol->color(), QColor::fromRgbF(1, 1, 1, 0.35f));
}

TEST(EmptySurfaceTest, ContentIsCentredInTheSpaceItIsGiven)
{
    EmptySurface surface(QStringLiteral("tray"), QStringLiteral("No files"), QStringLiteral("Drop files here."));
    const QSize size(400, 240);
    const QImage image = renderOnPanel(surface, size);
    const QRect ink = inkBounds(image, image.rect());
    ASSERT_FALSE(ink.isNull());
    // For 400 by 240 the expected centre is (200, 120); the 3 pixels of slack allow for glyphs
    // that do not fill their boxes evenly.
    EXPECT_NEAR(ink.center().x(), size.width() / 2, 3);
    EXPECT_NEAR(ink.center().y(), size.height() / 2, 3);

    // Symbol, title and message stack top to bottom, 8 points apart.
    auto *symbol = surface.findChild<SymbolLabel *>();
    QLabel *titleLabel = label(surface, "title");
    QLabel *messageLabel = label(surface, "message");
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a symbol ending at
    // row 99 and a title starting at row 108 leave 108 - 99 - 1 = 8 free rows.
    EXPECT_EQ(titleLabel->geometry().top() - symbol->geometry().bottom() - 1, 8);
    EXPECT_EQ(messageLabel->geometry().top() - titleLabel->geometry().bottom() - 1, 8);
}

TEST(EmptySurfaceTest, LongMessageWrapsToEveryLineItNeeds)
{
    QString message;
    for (int i = 0; i < 12; ++i)
        message += QStringLiteral("Files you drop on the panel stay here until you remove them. ");
    EmptySurface surface(QStringLiteral("tray"), QStringLiteral("No files"), message);
    QLabel *messageLabel = label(surface, "message");
    const QFontMetrics metrics(messageLabel->font());

    const int width = 220;
    const int height = surface.heightForWidth(width);
    // A widget whose height does not depend on its width returns -1 here, and the render below
    // needs a real height.
    ASSERT_GT(height, 0) << "the surface's height follows its width";
    const QImage image = renderOnPanel(surface, QSize(width, height));

    EXPECT_EQ(messageLabel->width(), width) << "the message takes the offered width";
    EXPECT_EQ(messageLabel->text(), message);
    // Integer division drops a partial line, so this counts whole lines only.
    const int lines = messageLabel->height() / metrics.lineSpacing();
    EXPECT_GE(lines, 10);
    EXPECT_GE(messageLabel->height(), messageLabel->heightForWidth(width)) << "every line gets room";
    EXPECT_LE(messageLabel->geometry().bottom(), height - 1);

    // Ink reaches the message's last line and every line is centred.
    const QRect messageInk = inkBounds(image, messageLabel->geometry());
    // One line of slack, because the last line's ink need not reach the bottom of its box.
    EXPECT_GE(messageInk.bottom(), messageLabel->geometry().bottom() - metrics.lineSpacing());
    EXPECT_NEAR(messageInk.center().x(), width / 2, 4);

    // A wider surface needs fewer lines.
    EXPECT_LT(surface.heightForWidth(2 * width), height);
}
