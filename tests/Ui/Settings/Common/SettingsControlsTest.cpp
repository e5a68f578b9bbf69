/*
 * Checks the shared settings controls one by one, with no store behind them. The slider, toggle
 * and picker tests share a pattern: a value set by the program moves the control and leaves the
 * signal spy empty, then one simulated user action must add exactly one report. The note, error,
 * section and button row tests are about layout, so they show the widget or activate its layout
 * before reading it. The accent tests tie raw texts to colours and pass a colour down a widget
 * tree.
 */
#include "TestSupport/QtMessageGuard.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

TEST(PreferenceSliderTest, TheValueTextIsThePrintfFormatOfTheValue)
{
    struct Case
    {
        const char *format;
        double value;
        const char *text;
    };
    // Covers rounding, an escaped percent sign and unusable formats. The nearest double to 1.255
    // lies just below it, so two decimals give 1.25, not 1.26. In "%.0f%%" the doubled sign prints
    // one and does not count as a second conversion, whereas "%.1f to %.1f" has two and falls back
    // to the plain number.
    for (const Case &c : {Case{"%.0f pt", 190.4, "190 pt"}, Case{"%.1f s", 0.6, "0.6 s"}, Case{"%.2fx", 1.255, "1.25x"},
                          Case{"%.0f%%", 42, "42%"},
                          // Not one floating-point conversion: the plain number, never undefined output.
                          Case{"%s", 3, "3"}, Case{"%.1f to %.1f", 2, "2"}, Case{"none", 1.5, "1.5"}}) {
        EXPECT_EQ(PreferenceSlider::formatValue(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text))
            << c.format;
    }
}

TEST(PreferenceSliderTest, StepsFromTheLowerBoundAndReportsOnlyTheUsersValues)
{
    PreferenceSlider slider(QStringLiteral("Hover delay"), 0, 2, 0.05, QStringLiteral("%.2f s"));
    QSignalSpy reported(&slider, &PreferenceSlider::valueChangedByUser);
    // The slider counts whole steps from the lower bound: (2 - 0) / 0.05 gives positions 0 to 40.
    EXPECT_EQ(slider.slider()->maximum(), 40);
    EXPECT_EQ(slider.slider()->accessibleName(), QStringLiteral("Hover delay"));

    slider.setValue(0.25);
    EXPECT_EQ(slider.slider()->value(), 5);
    EXPECT_EQ(reported.count(), 0);

    // Unlike setValue() on the control, a step on the inner slider counts as the user's: position
    // 5 becomes 6.
    slider.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(reported.count(), 1);
    // Six steps of 0.05 need not come to exactly the double 0.3, hence the tolerance.
    EXPECT_NEAR(reported.at(0).at(0).toDouble(), 0.3, 1e-12);
    EXPECT_EQ(slider.valueText(), QStringLiteral("0.30 s"));
    EXPECT_EQ(slider.slider()->accessibleDescription(), QStringLiteral("0.30 s"));

    // A range that is not a whole number of steps ends at the last whole step.
    PreferenceSlider uneven(QStringLiteral("Delay"), 1, 10, 4, QStringLiteral("%.0f"));
    // (10 - 1) / 4 is 2.25, so two whole steps fit and the top is 1 + 2 * 4 = 9; a third would
    // reach 13.
    uneven.slider()->setValue(uneven.slider()->maximum());
    EXPECT_EQ(uneven.value(), 9);
}

TEST(SettingsToggleTest, OnlyTheUsersChangeIsReported)
{
    SettingsToggle toggle(QStringLiteral("Show media controls"));
    QSignalSpy reported(&toggle, &SettingsToggle::toggledByUser);
    toggle.setChecked(true);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(reported.count(), 0);
    // click() flips the button as a mouse press would, so the toggle set to true above reports
    // false.
    toggle.button()->click();
    ASSERT_EQ(reported.count(), 1);
    EXPECT_FALSE(reported.at(0).at(0).toBool());
    EXPECT_EQ(toggle.button()->accessibleName(), QStringLiteral("Show media controls"));
}

TEST(SettingsPickerTest, ShowsTheStoredTextsOptionAndReportsOnlyChoices)
{
    SettingsPicker picker(QStringLiteral("Expanded layout"),
                          {{QStringLiteral("Now Playing"), QStringLiteral("media")},
                           {QStringLiteral("Calendar"), QStringLiteral("calendar")}});
    QSignalSpy reported(&picker, &SettingsPicker::chosenByUser);
    picker.setValue(QStringLiteral("calendar"));
    EXPECT_EQ(picker.comboBox()->currentText(), QStringLiteral("Calendar"));
    // A text that matches no option must not leave the earlier choice standing, and it still
    // counts as the program's change.
    picker.setValue(QStringLiteral("unknown"));
    EXPECT_EQ(picker.value(), QString());
    EXPECT_EQ(reported.count(), 0);
    // QComboBox itself emits activated() only for the user's choices. Emitting it by hand does not
    // move the current index, so the reported text has to come from the index passed with the
    // signal.
    Q_EMIT picker.comboBox()->activated(0);
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.at(0).at(0).toString(), QStringLiteral("media"));
}

TEST(SettingsNoteTest, TheTextStartsAtTheEdgeOrAfterTheSymbolColumn)
{
    // Declared before the widgets, so it is destroyed after them and covers their whole life.
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *plain = new SettingsNote(QStringLiteral("Launch at login is available in the release app."));
    auto *marked = new SettingsNote(QStringLiteral("Permission buttons open the desktop's access requests."),
                                    QStringLiteral("hand.raised"));
    column->addWidget(plain);
    column->addWidget(marked);
    host.resize(300, 200);
    host.show();
    EXPECT_EQ(plain->textOffset(), 0);
    EXPECT_EQ(marked->textOffset(), SettingsNote::SymbolColumnWidth + 8);

    // Wrapped, never cut: a narrow note grows taller.
    const int wide = plain->heightForWidth(600);
    EXPECT_GT(plain->heightForWidth(120), wide);
}

TEST(SettingsErrorTest, IsAsTallAsItsTextUpToTheLimitThenScrolls)
{
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    SettingsError oneLine(QStringLiteral("Settings apply for this session, but could not be saved: disk full"));
    const int lineHeight = oneLine.findChild<QLabel *>()->fontMetrics().height();
    EXPECT_EQ(oneLine.heightForWidth(700), lineHeight + 2 * SettingsError::Padding);

    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines.append(QStringLiteral("Line %1 of a long failure report").arg(i));
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *tall = new SettingsError(lines.join(u'\n'));
    column->addWidget(tall);
    // The stretch takes the spare height of the 600 pixel host, so the box is not pulled taller
    // than it asks to be.
    column->addStretch(1);
    host.resize(500, 600);
    host.show();
    EXPECT_EQ(tall->height(), SettingsError::MaximumHeight);
    EXPECT_GT(tall->scrollArea()->verticalScrollBar()->maximum(), 0);

    // Plain text that can be selected: markup stays as written.
    auto *label = tall->findChild<QLabel *>();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

TEST(PreferenceAccentTest, MapsTheFiveRawValuesAndFallsBackToTheSystemAccent)
{
    EXPECT_EQ(PreferenceAccent::allCases().size(), 5);
    for (const PreferenceAccent::Case accent : PreferenceAccent::allCases()) {
        const QString raw = PreferenceAccent::rawValue(accent);
        EXPECT_EQ(PreferenceAccent::fromRawValue(raw), accent);
        EXPECT_EQ(PreferenceAccent::color(raw), PreferenceAccent::color(accent));
    }
    EXPECT_EQ(PreferenceAccent::rawValue(PreferenceAccent::Case::mint), QStringLiteral("mint"));
    EXPECT_EQ(PreferenceAccent::color(QStringLiteral("pink")), QColor(0xFF, 0x2D, 0x55));

    // The fallback is compared with the live palette, because the highlight colour depends on the
    // platform and style.
    const QColor system = QGuiApplication::palette().color(QPalette::Highlight);
    for (const char *other : {"MINT", "", "green", " mint"}) {
        EXPECT_FALSE(PreferenceAccent::fromRawValue(QString::fromUtf8(other)).has_value()) << other;
        EXPECT_EQ(PreferenceAccent::color(QString::fromUtf8(other)), system) << other;
    }
}

TEST(SettingsStyleTest, TheTintReachesTheControlsUnderTheRoot)
{
    QWidget root;
    auto *toggle = new SettingsToggle(QStringLiteral("Switch"), &root);
    // The toggle exists before the tint is set, so the colour has to travel down to children
    // already there.
    SettingsStyle::tint(&root, PreferenceAccent::color(PreferenceAccent::Case::purple));
    EXPECT_EQ(SettingsStyle::accent(toggle->button()), QColor(0xAF, 0x52, 0xDE));
    // Nothing outside the root changes.
    EXPECT_NE(QGuiApplication::palette().color(QPalette::Highlight), QColor(0xAF, 0x52, 0xDE));
}

TEST(SettingsSectionTest, HiddenRowsTakeNoPlace)
{
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    SettingsSection section(QStringLiteral("Updates"));
    auto *first = new SettingsToggle(QStringLiteral("One"));
    auto *second = new SettingsToggle(QStringLiteral("Two"));
    section.addRow(first);
    section.addRow(second);
    section.addNote(QStringLiteral("A note"));
    section.resize(400, 300);
    section.show();
    EXPECT_EQ(section.rows().size(), 3);
    second->hide();
    // rows() leaves out the hidden toggle but keeps the note, which addNote() appended as the
    // third row.
    EXPECT_EQ(section.rows(), (QList<QWidget *>{first, section.rows().last()}));
    EXPECT_EQ(section.title(), QStringLiteral("Updates"));
}

TEST(SettingsButtonRowTest, TheTitleSitsOnTheButtonsLineNotAtTheTopOfTheRow)
{
    for (const QString &status : {QStringLiteral("Enabled"), QString()}) {
        SettingsButtonRow row(QStringLiteral("System integration"), status);
        QPushButton *button = row.addButton(QStringLiteral("Review\u2026"));
        // The row is never shown, so its size is set and its layout activated by hand; until then
        // the children have no real geometry.
        row.resize(520, row.sizeHint().height());
        row.layout()->activate();
        QLabel *title = nullptr;
        for (QLabel *label : row.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("System integration"))
                title = label;
        }
        ASSERT_NE(title, nullptr);
        // With a button no taller than the title, the alignment checks below would prove little.
        ASSERT_GT(button->height(), title->heightForWidth(title->width())) << "the button makes the row taller";
        // The title's text is drawn from the top of its box, so the box is only as tall as the text.
        EXPECT_LE(title->height(), title->heightForWidth(title->width())) << status.toStdString();
        // Both rectangles are in their parent's coordinates. One pixel is allowed because center()
        // rounds to whole pixels when the heights differ in parity.
        EXPECT_LE(std::abs(title->geometry().center().y() - button->geometry().center().y()), 1)
            << status.toStdString();
    }
}
