/*
 * Checks the settings page for look and motion against a simulated host and a real store: what its
 * rows say, what its controls save, and how a slider drag reaches the disk. The tests open the
 * page, read its rows as text through describe(), then change a value either in the store or
 * through a widget and compare the rows, the preferences and the saved JSON. m_saves goes up as
 * changes are applied, while PreferenceFileWrites counts real file replacements, so the drag test
 * can tell the two apart. Displays and haptics are set on the host before the page is opened.
 */
#include "Ui/Settings/Pages/AppearancePage.h"

#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHapticFeedback.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsSegmentedPicker.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionSlider>

#include <gtest/gtest.h>

#include <climits>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using AppearancePageTest = SettingsPageFixture;

// Counts the times "preferences.json" in a folder is written, as the kernel reports them: each
// atomic write makes the name anew, linked in place (the first) or renamed over the old file.
class PreferenceFileWrites final
{
public:
    // The descriptor is non-blocking so that count() can empty the queue and return instead of
    // waiting for the next write.
    explicit PreferenceFileWrites(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE | IN_MOVED_TO))
    {
    }
    // Closing the inotify descriptor also removes its watch, so m_watch needs no release of its
    // own.
    ~PreferenceFileWrites() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    PreferenceFileWrites(const PreferenceFileWrites &) = delete;
    PreferenceFileWrites &operator=(const PreferenceFileWrites &) = delete;

    // Both calls report failure as a negative number. Check this before relying on a count of
    // zero, which a failed watch would give as well.
    bool isWatching() const { return m_fd >= 0 && m_watch >= 0; }
    // Reads the events queued since the last call and returns the running total since
    // construction, not the number of new writes.
    int count()
    {
        // Events vary in length with the file name. The buffer holds 16 of the longest possible
        // ones, and the alignment makes it valid to read the event header in place.
        alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        // On an empty queue the non-blocking read returns -1, which ends the loop.
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // An event without a name has a length of zero and no text to compare. Other names
                // in the folder, such as a temporary file's, are passed over.
                if (event->len > 0 && qstrcmp(event->name, "preferences.json") == 0)
                    ++m_count;
                // The length field covers the name with its padding, so header plus length is
                // exactly where the next event begins.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    // Must stay declared before m_watch: members are initialised in declaration order, and the
    // watch is added to this descriptor.
    int m_fd;
    int m_watch;
    int m_count = 0;
};

// The centre of a horizontal slider's handle, where a drag starts.
QPoint handleCentre(QSlider *slider)
{
    // The option is filled by hand because QSlider's own initStyleOption() is protected.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    // The style places the handle by the slider position, which can differ from the value while a
    // drag is under way.
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

TEST_F(AppearancePageTest, TheRowsShowTheStoredLookAndMotion)
{
    open(SettingsPage::appearance);
    // The whole list is compared, so a row that is added, missing, reworded or moved fails here.
    EXPECT_EQ(describe(view().page()),
              (QStringList{
                  "# Style",
                  "Picker Accent color: Mint",
                  "Note: Tessaryn follows your desktop’s light or dark appearance.",
                  "# Panel shape",
                  "Toggle Show contrast outline: off",
                  "Note: Add a thin outline around the panel.",
                  "Toggle Simulate a notch: off",
                  "Note: Use an attached notch with center space from Width and Height. Hide when idle still applies.",
                  "# Compact size",
                  "Slider Width: 190 px",
                  "Slider Height: 32 px",
                  "Slider Corner radius: 20 px",
                  "# Motion & feedback",
                  "Toggle Reduce motion: off",
                  "Segmented Default overlay animation: Smooth",
                  "Slider Animation speed: 1.00×",
                  "Toggle Haptic feedback: on",
                  "Note: Haptic feedback requires a supported trackpad.",
              }));

    change([](Preferences &p) {
        p.accent = QStringLiteral("orange");
        p.reduceMotion = true;
        p.animationSpeed = 0.5;
        p.hudSpeed = QStringLiteral("fast");
        p.notchWidth = 400;
    });
    // The rows are read again without reopening the page, so the open page itself has to follow
    // the store.
    const QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Picker Accent color: Orange"));
    EXPECT_TRUE(rows.contains("Segmented Default overlay animation: Fast"));
    // Reduced motion disables the speed, which keeps its value.
    EXPECT_TRUE(rows.contains("Slider Animation speed: 0.50× (disabled)"));
    EXPECT_TRUE(rows.contains("Slider Width: 400 px"));
}

TEST_F(AppearancePageTest, TheHousingNotesAndHapticsShowOnlyWhereTheHostHasThem)
{
    // A display with a camera housing: the notes about it come back.
    DisplayDescription notched;
    notched.id = 1;
    notched.name = QStringLiteral("Built-in Display");
    notched.isBuiltIn = true;
    notched.frame = QRectF(0, 0, 1512, 982);
    notched.visibleFrame = notched.frame;
    notched.safeAreaTopInset = 38;
    // The display is in place before the page opens, so the first rows read already describe it.
    m_host.displays().setScreens({notched}, 1);
    open(SettingsPage::appearance);
    QStringList rows = describe(view().page());
    EXPECT_TRUE(rows.contains("Note: The panel also adapts to the display’s camera housing."))
        << rows.join(u'\n').toStdString();
    // This longer note takes the place of the one in the previous test, which does not mention a
    // camera housing.
    EXPECT_TRUE(rows.contains("Note: Use an attached notch with center space from Width and Height. A real camera "
                              "housing always sets the minimum. Hide when idle still applies."));
    EXPECT_TRUE(rows.contains("Toggle Haptic feedback: on"));

    // No pattern can be felt: the switch is not offered, and keeps its stored value.
    m_host.haptics().setAvailable(false);
    open(SettingsPage::appearance);
    rows = describe(view().page());
    EXPECT_TRUE(rows.filter(QStringLiteral("Haptic")).isEmpty()) << rows.join(u'\n').toStdString();
    // Leaving out the row must not switch the stored preference off.
    EXPECT_TRUE(store().preferences().enableHaptics);
}

TEST_F(AppearancePageTest, EachControlWritesItsFieldAndTheWindowTakesTheNewAccent)
{
    open(SettingsPage::appearance);
    const QList<SettingsPicker *> pickers = view().page()->findChildren<SettingsPicker *>();
    ASSERT_EQ(pickers.size(), 1);
    QStringList accents;
    for (int i = 0; i < pickers.first()->comboBox()->count(); ++i)
        accents.append(pickers.first()->comboBox()->itemText(i));
    EXPECT_EQ(accents, (QStringList{"Mint", "Blue", "Purple", "Pink", "Orange"}));

    // The count is taken just before each action, so that one save can be credited to that action
    // alone.
    int saves = m_saves;
    // The signal is emitted by hand because QComboBox sends activated() for a user's choice, not
    // for setCurrentIndex(). Index 2 is Purple in the list above.
    Q_EMIT pickers.first()->comboBox()->activated(2);
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_EQ(savedJson().value(QStringLiteral("accent")).toString(), QStringLiteral("purple"));
    EXPECT_EQ(view().palette().color(QPalette::Highlight), PreferenceAccent::color(QStringLiteral("purple")));

    SettingsSegmentedPicker *speed = page<AppearancePage>().overlayAnimationPicker();
    saves = m_saves;
    // The third segment stores "instant", while its label reads "Instant".
    speed->segments().at(2)->click();
    EXPECT_EQ(m_saves, saves + 1);
    EXPECT_EQ(savedJson().value(QStringLiteral("hudSpeed")).toString(), QStringLiteral("instant"));
    EXPECT_EQ(speed->valueLabel(), QStringLiteral("Instant"));
    // A value set from elsewhere shows without being written back.
    saves = m_saves;
    change([](Preferences &p) { p.hudSpeed = QStringLiteral("smooth"); }, false);
    EXPECT_EQ(speed->valueLabel(), QStringLiteral("Smooth"));
    EXPECT_EQ(m_saves, saves);

    // Sliders stop at their bounds, which are those the store keeps the values in.
    const struct
    {
        const char *title;
        const char *key;
        double lowest;
        double highest;
    } sliders[] = {
        {"Width", "notchWidth", 120, 400},
        {"Height", "notchHeight", 24, 64},
        {"Corner radius", "cornerRadius", 8, 40},
        {"Animation speed", "animationSpeed", 0.25, 2},
    };
    for (const auto &c : sliders) {
        PreferenceSlider *slider = nullptr;
        // Sliders share one type and are told apart by their titles.
        for (auto *candidate : view().page()->findChildren<PreferenceSlider *>()) {
            if (candidate->title() == QString::fromUtf8(c.title))
                slider = candidate;
        }
        ASSERT_NE(slider, nullptr) << c.title;
        // triggerAction() goes through the slider's own action handling, as a key press does, so
        // the value reaches the file by the ordinary route.
        slider->slider()->triggerAction(QSlider::SliderToMinimum);
        EXPECT_DOUBLE_EQ(savedJson().value(QString::fromUtf8(c.key)).toDouble(), c.lowest) << c.title;
        // The maximum comes last, so the animation speed is left at 2 for the check further down.
        slider->slider()->triggerAction(QSlider::SliderToMaximum);
        EXPECT_DOUBLE_EQ(savedJson().value(QString::fromUtf8(c.key)).toDouble(), c.highest) << c.title;
    }

    // The speed slider follows the preference, not the system setting.
    SettingsToggle *reduce = nullptr;
    for (auto *toggle : view().page()->findChildren<SettingsToggle *>()) {
        if (toggle->title() == QStringLiteral("Reduce motion"))
            reduce = toggle;
    }
    ASSERT_NE(reduce, nullptr);
    // Only the simulated system setting changes here. The speed slider stays enabled until the
    // page's own toggle is clicked.
    m_host.workspace().setReduceMotion(true);
    EXPECT_TRUE(page<AppearancePage>().animationSpeedSlider()->isEnabled());
    reduce->button()->click();
    EXPECT_FALSE(page<AppearancePage>().animationSpeedSlider()->isEnabled());
    // The 2 is what the bounds loop left behind: disabling the slider does not reset it.
    EXPECT_DOUBLE_EQ(page<AppearancePage>().animationSpeedSlider()->value(), 2);
    reduce->button()->click();
    EXPECT_TRUE(page<AppearancePage>().animationSpeedSlider()->isEnabled());
}

TEST_F(AppearancePageTest, ADragOfManyStepsWritesTheFileOnceWithTheValueLetGo)
{
    open(SettingsPage::appearance);
    PreferenceSlider *width = nullptr;
    for (auto *candidate : view().page()->findChildren<PreferenceSlider *>()) {
        if (candidate->title() == QStringLiteral("Width"))
            width = candidate;
    }
    ASSERT_NE(width, nullptr);
    QSlider *track = width->slider();
    // The watch starts after the page has opened, so that earlier writes are not counted.
    PreferenceFileWrites writes(dataDirectory());
    ASSERT_TRUE(writes.isWatching());
    const int applied = m_saves;

    // Forty small moves to the right: each step the slider reports shows at once (the panel
    // follows the drag) and nothing is written while the button is held.
    const QPoint from = handleCentre(track);
    // The press has to land on the handle. On the groove it would not begin a drag, and the
    // assertion below would stop the test.
    QTest::mousePress(track, Qt::LeftButton, {}, from);
    ASSERT_TRUE(track->isSliderDown());
    QPoint at = from;
    for (int step = 0; step < 40; ++step) {
        at.rx() += 3;
        QTest::mouseMove(track, at);
    }
    // Forty moves of 3 pixels cover 120 pixels, which must carry the width from its default 190
    // past 250.
    EXPECT_GT(store().preferences().notchWidth, 250);
    // The bound is loose because a 3-pixel move need not reach a new value at each step.
    EXPECT_GE(m_saves - applied, 10);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_TRUE(store().hasUnsavedPreferences());

    // Letting go writes once, the value let go.
    QTest::mouseRelease(track, Qt::LeftButton, {}, at);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_FALSE(store().hasUnsavedPreferences());
    // The exact value depends on how wide the track is in pixels, so it is read from the store
    // rather than written out here.
    const double released = store().preferences().notchWidth;
    EXPECT_EQ(width->valueText(), QString::number(released, 'f', 0) + QStringLiteral(" px"));
    EXPECT_DOUBLE_EQ(savedJson().value(QStringLiteral("notchWidth")).toDouble(), released);

    // A drag the program's end cuts short: stopping, as quitting does, writes the last step shown.
    QTest::mousePress(track, Qt::LeftButton, {}, handleCentre(track));
    // The first drag moved the handle, so its centre is worked out afresh.
    at = handleCentre(track);
    for (int step = 0; step < 15; ++step) {
        at.rx() -= 3;
        QTest::mouseMove(track, at);
    }
    const double shown = store().preferences().notchWidth;
    EXPECT_LT(shown, released);
    // Still the one write of the first drag, as count() never starts over.
    EXPECT_EQ(writes.count(), 1);
    store().stop();
    EXPECT_EQ(writes.count(), 2);
    EXPECT_DOUBLE_EQ(savedJson().value(QStringLiteral("notchWidth")).toDouble(), shown);
    QTest::mouseRelease(track, Qt::LeftButton, {}, at);
    // The late release finds nothing left to save and adds no third write.
    EXPECT_EQ(writes.count(), 2);
}
