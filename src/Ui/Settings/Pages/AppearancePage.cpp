/*
 * Builds the Appearance page once, in its constructor, as sections of controls that read and write
 * single preferences of the store. What the host offers (a display with a camera housing, haptics)
 * is asked while building and decides which notes and rows exist at all. After that only one thing
 * changes from here: each time the store publishes its preferences, refresh() enables or disables
 * the animation speed slider to match the reduced motion preference.
 */
#include "Ui/Settings/Pages/AppearancePage.h"

#include "Platform/Displays.h"
#include "Platform/HapticFeedback.h"
#include "Platform/Platform.h"
#include "Store/Store.h"
#include "Ui/Settings/Common/PreferenceAccent.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/PreferenceControls.h"
#include "Ui/Settings/Form/SettingsSegmentedPicker.h"
#include "Ui/Settings/SettingsContext.h"

#include <algorithm>

using Bindings = PreferenceBindings;
using P = Preferences;

namespace {

// Whether a display here has a camera housing the panel fits around; the notes about one are
// shown only then.
bool hasCameraHousing(const Platform &platform)
{
    // The display service is optional: without one the answer is no, and the page is built without
    // the housing texts.
    if (!platform.displays)
        return false;
    const QList<DisplayDescription> screens = platform.displays->screens();
    // One display with a top inset above zero is enough, whichever it is; an empty list gives
    // false.
    return std::any_of(screens.cbegin(), screens.cend(),
                       [](const DisplayDescription &display) { return display.safeAreaTopInset > 0; });
}

// Sizes are in the desktop's logical pixels.
const QString PixelFormat = QStringLiteral("%.0f px");

} // namespace

AppearancePage::AppearancePage(SettingsContext &view, QWidget *parent) : SettingsPageForm(parent), m_view(view)
{
    Store &store = view.store();
    const Platform &platform = store.platform();
    // Asked once and used for two notes below, so a display connected later changes neither while
    // this page exists.
    const bool housing = hasCameraHousing(platform);

    SettingsSection *style = addSection(QStringLiteral("Style"));
    QList<SettingsPicker::Option> accents;
    for (const PreferenceAccent::Case accent : PreferenceAccent::allCases()) {
        // The raw value is both what is stored and the source of the label, with only its first
        // letter raised: a raw value of "blue" would be offered as "Blue" and still saved as
        // "blue".
        const QString raw = PreferenceAccent::rawValue(accent);
        accents.append({raw.left(1).toUpper() + raw.mid(1), raw});
    }
    style->addRow(Bindings::picker(store, &P::accent, QStringLiteral("Accent color"), accents));
    style->addNote(QStringLiteral("Tessaryn follows your desktop’s light or dark appearance."));

    SettingsSection *shape = addSection(QStringLiteral("Panel shape"));
    shape->addRow(Bindings::toggle(store, &P::showContrastOutline, QStringLiteral("Show contrast outline")));
    shape->addNote(QStringLiteral("Add a thin outline around the panel."));
    shape->addRow(Bindings::toggle(store, &P::simulateNotch, QStringLiteral("Simulate a notch")));
    // The two texts differ only in the sentence on the real housing, so wording that applies to
    // both has to be changed in both.
    shape->addNote(housing ? QStringLiteral("Use an attached notch with center space from Width and Height. A real "
                                            "camera housing always sets the minimum. Hide when idle still applies.")
                           : QStringLiteral("Use an attached notch with center space from Width and Height. Hide when "
                                            "idle still applies."));

    SettingsSection *size = addSection(QStringLiteral("Compact size"));
    size->addRow(Bindings::slider(store, &P::notchWidth, QStringLiteral("Width"), 120, 400, 1, PixelFormat));
    size->addRow(Bindings::slider(store, &P::notchHeight, QStringLiteral("Height"), 24, 64, 1, PixelFormat));
    size->addRow(Bindings::slider(store, &P::cornerRadius, QStringLiteral("Corner radius"), 8, 40, 1, PixelFormat));
    if (housing)
        size->addNote(QStringLiteral("The panel also adapts to the display’s camera housing."));

    SettingsSection *motion = addSection(QStringLiteral("Motion & feedback"));
    motion->addRow(Bindings::toggle(store, &P::reduceMotion, QStringLiteral("Reduce motion")));
    // Each segment pairs its label with the text kept in the preference; changing the second
    // string of a pair would leave values already saved without a segment.
    m_hudSpeed = PreferenceControls::segmented(store, &P::hudSpeed, QStringLiteral("Default overlay animation"),
                                               {{QStringLiteral("Smooth"), QStringLiteral("smooth")},
                                                {QStringLiteral("Fast"), QStringLiteral("fast")},
                                                {QStringLiteral("Instant"), QStringLiteral("instant")}});
    motion->addRow(m_hudSpeed);
    // The step of 0.05 needs the two decimals of the format: with one decimal, neighbouring steps
    // such as 1.00 and 1.05 could not be told apart.
    m_animationSpeed = Bindings::slider(store, &P::animationSpeed, QStringLiteral("Animation speed"), 0.25, 2, 0.05,
                                        QStringLiteral("%.2f×"));
    motion->addRow(m_animationSpeed);
    // Offered only where a pattern can be felt; elsewhere the switch keeps its stored value.
    if (platform.haptics && platform.haptics->isAvailable()) {
        motion->addRow(Bindings::toggle(store, &P::enableHaptics, QStringLiteral("Haptic feedback")));
        motion->addNote(QStringLiteral("Haptic feedback requires a supported trackpad."));
    }

    // The signal reports only later changes, so refresh() is also called once below for the first
    // state. Both must come after the slider is made, because refresh() uses the pointer without a
    // check.
    connect(&store, &Store::preferencesChanged, this, &AppearancePage::refresh);
    refresh();
}

AppearancePage::~AppearancePage() = default;

void AppearancePage::refresh()
{
    // Only the preference counts here; the system's own setting does not disable the slider.
    m_animationSpeed->setEnabled(!m_view.store().preferences().reduceMotion);
}
