/*
 * Checks the shared building blocks of the settings window: slider, toggle, picker, note, error
 * box, accent colours, section and button row. The input controls are tested for one common rule:
 * a value set by code shows up without a signal, and only a change made through the inner Qt
 * control is reported. The other tests measure real layouts, so they size or show the widgets
 * before reading any geometry. Colours are tested from the stored text through to the palette of a
 * control below the tinted root.
 */
#include "TestSupport/QtMessageGuard.h"
#include "Ui/Settings/Common/MivoPreferenceAccent.h"
#include "Ui/Settings/Common/MivoPreferenceSlider.h"
#include "Ui/Settings/Common/MivoSettingsError.h"
#include "Ui/Settings/Common/MivoSettingsNote.h"
#include "Ui/Settings/Common/MivoSettingsPicker.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"
#include "Ui/Settings/Form/MivoSettingsButtonRow.h"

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

TEST(MivoPreferenceSliderTest, TheValueTextIsThePrintfFormatOfTheValue)
{
    struct Case
    {
        const char *format;
        double value;
        const char *text;
    };
    // The value 1.255 has no exact binary form and is stored slightly below it, so two decimals
    // give 1.25 and not 1.26. A doubled percent sign is a literal one and does not count as a
    // conversion.
    for (const Case &c : {Case{"%.0f pt", 190.4, "190 pt"}, Case{"%.1f s", 0.6, "0.6 s"}, Case{"%.2fx", 1.255, "1.25x"},
                          Case{"%.0f%%", 42, "42%"},
                          // Not one floating-point conversion: the plain number, never undefined output.
                          Case{"%s", 3, "3"}, Case{"%.1f to %.1f", 2, "2"}, Case{"none", 1.5, "1.5"}}) {
        EXPECT_EQ(MivoPreferenceSlider::formatValue(QString::fromUtf8(c.format), c.value), QString::fromUtf8(c.text))
            << c.format;
    }
}

TEST(MivoPreferenceSliderTest, StepsFromTheLowerBoundAndReportsOnlyTheUsersValues)
{
    // The inner slider counts whole steps from the lower bound: 2 / 0.05 gives a maximum of 40,
    // and the value 0.25 is position 5.
    MivoPreferenceSlider slider(QStringLiteral("Hover delay"), 0, 2, 0.05, QStringLiteral("%.2f s"));
    QSignalSpy reported(&slider, &MivoPreferenceSlider::valueChangedByUser);
    EXPECT_EQ(slider.slider()->maximum(), 40);
    EXPECT_EQ(slider.slider()->accessibleName(), QStringLiteral("Hover delay"));

    slider.setValue(0.25);
    EXPECT_EQ(slider.slider()->value(), 5);
    EXPECT_EQ(reported.count(), 0);

    // This action moves the slider the way an arrow key does, so it counts as the user's. Position
    // 5 becomes 6, and 0 + 6 * 0.05 is 0.3.
    slider.slider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(reported.count(), 1);
    // Compared with a tolerance because a step of 0.05 is not exact in binary, so the product can
    // miss 0.3 in the last digits.
    EXPECT_NEAR(reported.at(0).at(0).toDouble(), 0.3, 1e-12);
    EXPECT_EQ(slider.valueText(), QStringLiteral("0.30 s"));
    // The description follows the value text, so a screen reader hears the unit and not the raw
    // position 6.
    EXPECT_EQ(slider.slider()->accessibleDescription(), QStringLiteral("0.30 s"));

    // A range that is not a whole number of steps ends at the last whole step.
    MivoPreferenceSlider uneven(QStringLiteral("Delay"), 1, 10, 4, QStringLiteral("%.0f"));
    // From 1 in steps of 4 the positions are 1, 5 and 9. The next would be 13, beyond the bound of
    // 10, so the maximum stands at 9.
    uneven.slider()->setValue(uneven.slider()->maximum());
    EXPECT_EQ(uneven.value(), 9);
}

TEST(MivoSettingsToggleTest, OnlyTheUsersChangeIsReported)
{
    MivoSettingsToggle toggle(QStringLiteral("Show media controls"));
    QSignalSpy reported(&toggle, &MivoSettingsToggle::toggledByUser);
    // Sets the starting state as stored settings would, which must not come back as a user's
    // change.
    toggle.setChecked(true);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_EQ(reported.count(), 0);
    // A click on the inner button flips the checked state, so the one report carries false.
    toggle.button()->click();
    // Asserted rather than expected, since the next line reads the first report and must not do so
    // on an empty list.
    ASSERT_EQ(reported.count(), 1);
    EXPECT_FALSE(reported.at(0).at(0).toBool());
    EXPECT_EQ(toggle.button()->accessibleName(), QStringLiteral("Show media controls"));
}

TEST(MivoSettingsPickerTest, ShowsTheStoredTextsOptionAndReportsOnlyChoices)
{
    // Each option pairs the title shown with the text that is stored. The picker takes and reports
    // the stored text; the title appears only in the combo box.
    MivoSettingsPicker picker(QStringLiteral("Expanded layout"),
                              {{QStringLiteral("Now Playing"), QStringLiteral("media")},
                               {QStringLiteral("Calendar"), QStringLiteral("calendar")}});
    QSignalSpy reported(&picker, &MivoSettingsPicker::chosenByUser);
    picker.setValue(QStringLiteral("calendar"));
    EXPECT_EQ(picker.comboBox()->currentText(), QStringLiteral("Calendar"));
    // A text that matches no option leaves nothing chosen, so the earlier calendar does not linger
    // as if it were still the setting.
    picker.setValue(QStringLiteral("unknown"));
    EXPECT_EQ(picker.value(), QString());
    EXPECT_EQ(reported.count(), 0);
    // QComboBox emits activated for a choice by the user and not for a change of index by code.
    // Emitting it by hand stands for that choice, and index 0 must be turned into the stored text
    // media.
    Q_EMIT picker.comboBox()->activated(0);
    ASSERT_EQ(reported.count(), 1);
    EXPECT_EQ(reported.at(0).at(0).toString(), QStringLiteral("media"));
}

TEST(MivoSettingsNoteTest, TheTextStartsAtTheEdgeOrAfterTheSymbolColumn)
{
    // Some Qt platforms without a real window system log this message when a window is shown. The
    // guard is declared first so that it is in place before show().
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    // The layout belongs to the host, so adding the notes makes the host their parent and they are
    // deleted with it.
    auto *plain = new MivoSettingsNote(QStringLiteral("Launch at login is available in the release app."));
    auto *marked = new MivoSettingsNote(QStringLiteral("Permission buttons open the desktop's access requests."),
                                        QStringLiteral("hand.raised"));
    column->addWidget(plain);
    column->addWidget(marked);
    host.resize(300, 200);
    host.show();
    EXPECT_EQ(plain->textOffset(), 0);
    // The 8 is the gap between the symbol column and the text.
    EXPECT_EQ(marked->textOffset(), MivoSettingsNote::SymbolColumnWidth + 8);

    // Wrapped, never cut: a narrow note grows taller.
    const int wide = plain->heightForWidth(600);
    EXPECT_GT(plain->heightForWidth(120), wide);
}

TEST(MivoSettingsErrorTest, IsAsTallAsItsTextUpToTheLimitThenScrolls)
{
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    MivoSettingsError oneLine(QStringLiteral("Settings apply for this session, but could not be saved: disk full"));
    const int lineHeight = oneLine.findChild<QLabel *>()->fontMetrics().height();
    // At 700 wide the message fits on one line, so the height is that line plus the padding above
    // and below it.
    EXPECT_EQ(oneLine.heightForWidth(700), lineHeight + 2 * MivoSettingsError::Padding);

    QStringList lines;
    // Twenty lines are meant to exceed the maximum height, so that the limit and not the text
    // decides.
    for (int i = 1; i <= 20; ++i)
        lines.append(QStringLiteral("Line %1 of a long failure report").arg(i));
    QWidget host;
    auto *column = new QVBoxLayout(&host);
    auto *tall = new MivoSettingsError(lines.join(u'\n'));
    column->addWidget(tall);
    // The stretch takes up the rest of the 600 pixels. The height measured below is then the box's
    // own and not one the layout forced on it.
    column->addStretch(1);
    host.resize(500, 600);
    host.show();
    EXPECT_EQ(tall->height(), MivoSettingsError::MaximumHeight);
    // A scroll range above zero means that part of the text lies outside the view and can still be
    // reached.
    EXPECT_GT(tall->scrollArea()->verticalScrollBar()->maximum(), 0);

    // Plain text that can be selected: markup stays as written.
    auto *label = tall->findChild<QLabel *>();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
}

TEST(MivoPreferenceAccentTest, MapsTheFiveRawValuesAndFallsBackToTheSystemAccent)
{
    EXPECT_EQ(MivoPreferenceAccent::allCases().size(), 5);
    // Every accent must survive the way to its stored text and back, and the colour must be the
    // same whether looked up by text or by case.
    for (const MivoPreferenceAccent::Case accent : MivoPreferenceAccent::allCases()) {
        const QString raw = MivoPreferenceAccent::rawValue(accent);
        EXPECT_EQ(MivoPreferenceAccent::fromRawValue(raw), accent);
        EXPECT_EQ(MivoPreferenceAccent::color(raw), MivoPreferenceAccent::color(accent));
    }
    EXPECT_EQ(MivoPreferenceAccent::rawValue(MivoPreferenceAccent::Case::mint), QStringLiteral("mint"));
    EXPECT_EQ(MivoPreferenceAccent::color(QStringLiteral("pink")), QColor(0xFF, 0x2D, 0x55));

    const QColor system = QGuiApplication::palette().color(QPalette::Highlight);
    // Matching is exact: neither capitals nor a leading space are forgiven, and an unknown text
    // gives the system's highlight colour instead of an error.
    for (const char *other : {"MINT", "", "green", " mint"}) {
        EXPECT_FALSE(MivoPreferenceAccent::fromRawValue(QString::fromUtf8(other)).has_value()) << other;
        EXPECT_EQ(MivoPreferenceAccent::color(QString::fromUtf8(other)), system) << other;
    }
}

TEST(MivoSettingsStyleTest, TheTintReachesTheControlsUnderTheRoot)
{
    QWidget root;
    // Made before the tint is applied, so the test shows that controls already under the root
    // receive it.
    auto *toggle = new MivoSettingsToggle(QStringLiteral("Switch"), &root);
    MivoSettingsStyle::tint(&root, MivoPreferenceAccent::color(MivoPreferenceAccent::Case::purple));
    EXPECT_EQ(MivoSettingsStyle::accent(toggle->button()), QColor(0xAF, 0x52, 0xDE));
    // Nothing outside the root changes.
    EXPECT_NE(QGuiApplication::palette().color(QPalette::Highlight), QColor(0xAF, 0x52, 0xDE));
}

TEST(MivoSettingsSectionTest, HiddenRowsTakeNoPlace)
{
    ExpectQtMessage sizeHints(QStringLiteral("does not support propagateSizeHints"), 0);
    MivoSettingsSection section(QStringLiteral("Updates"));
    auto *first = new MivoSettingsToggle(QStringLiteral("One"));
    auto *second = new MivoSettingsToggle(QStringLiteral("Two"));
    section.addRow(first);
    section.addRow(second);
    section.addNote(QStringLiteral("A note"));
    section.resize(400, 300);
    section.show();
    // The note counts as a row too, which makes three with the two toggles.
    EXPECT_EQ(section.rows().size(), 3);
    second->hide();
    // Hiding the second toggle removes it from rows() without any call to the section. The last
    // entry is the note.
    EXPECT_EQ(section.rows(), (QList<QWidget *>{first, section.rows().last()}));
    EXPECT_EQ(section.title(), QStringLiteral("Updates"));
}

TEST(MivoSettingsButtonRowTest, TheTitleSitsOnTheButtonsLineNotAtTheTopOfTheRow)
{
    // Run with and without a status, as the title has to stay on the button's line in both
    // layouts.
    for (const QString &status : {QStringLiteral("Enabled"), QString()}) {
        MivoSettingsButtonRow row(QStringLiteral("System integration"), status);
        QPushButton *button = row.addButton(QStringLiteral("Review\u2026"));
        row.resize(520, row.sizeHint().height());
        // The row is never shown, so the layout has to be carried out by hand before geometry is
        // read.
        row.layout()->activate();
        QLabel *title = nullptr;
        for (QLabel *label : row.findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("System integration"))
                title = label;
        }
        ASSERT_NE(title, nullptr);
        // A precondition for the checks below: if the button were no taller than the title, the
        // two would line up even without any centring.
        ASSERT_GT(button->height(), title->heightForWidth(title->width())) << "the button makes the row taller";
        // The title's text is drawn from the top of its box, so the box is only as tall as the text.
        EXPECT_LE(title->height(), title->heightForWidth(title->width())) << status.toStdString();
        // One pixel is allowed for whole-number rounding. A title 16 high centred beside a button
        // 25 high starts at 4 and has its centre at 11, while the button's is at 12.
        EXPECT_LE(std::abs(title->geometry().center().y() - button->geometry().center().y()), 1)
            << status.toStdString();
    }
}
