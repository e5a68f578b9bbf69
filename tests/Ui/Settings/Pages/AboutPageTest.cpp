/*
 * Checks the text and rows of the settings window's About page. The version line is a static rule,
 * so a table of made-up bundles tests it without opening a window. The other tests open the page
 * through the fixture, flatten it to text rows with describe() and compare those. What the caller
 * passes to open() decides the Updates section: no updater, one with an empty launch, or one whose
 * launch leaves updating to a package manager.
 */
#include "Ui/Settings/Pages/AboutPage.h"

#include "Base/BundleInfo.h"
#include "Services/Updates/Updater.h"
#include "SettingsPageFixture.h"
#include "Store/Store.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/PreferenceAccent.h"

#include <gtest/gtest.h>

namespace {

using AboutPageTest = SettingsPageFixture;

// An empty optional leaves its key out of the map altogether, so a case can tell a missing entry
// from one that is present but empty or of another type.
BundleInfo bundle(std::optional<QVariant> shortVersion, std::optional<QVariant> build)
{
    QVariantMap info;
    if (shortVersion)
        info.insert(BundleInfo::ShortVersionKey, *shortVersion);
    if (build)
        info.insert(BundleInfo::VersionKey, *build);
    return BundleInfo(info);
}

} // namespace

TEST(AboutPageRules, TheVersionLineNamesWhatTheBundleHolds)
{
    // Only strings count: the number 27 as build is dropped like a missing one, and the number 3
    // as short version gives the development text even though a build is there. An empty string
    // does count, hence the two spaces in "Version  (27)", and " 2.0 " keeps its own spaces
    // because nothing is trimmed.
    const struct
    {
        std::optional<QVariant> shortVersion;
        std::optional<QVariant> build;
        const char *line;
    } cases[] = {
        {QStringLiteral("1.4"), QStringLiteral("27"), "Version 1.4 (27)"},
        {QStringLiteral("1.4"), std::nullopt, "Version 1.4"},
        {QStringLiteral("1.4"), 27, "Version 1.4"},
        {std::nullopt, QStringLiteral("27"), "Development build"},
        {3, QStringLiteral("27"), "Development build"},
        {QString(), QStringLiteral("27"), "Version  (27)"},
        {QStringLiteral(" 2.0 "), QStringLiteral("9"), "Version  2.0  (9)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AboutPage::appVersion(bundle(c.shortVersion, c.build)), QString::fromUtf8(c.line)) << c.line;
}

TEST_F(AboutPageTest, WithoutAnUpdaterTheUpdatesSectionSaysSoAndTheIconTakesTheAccent)
{
    open(SettingsPage::about);
    const QString version = AboutPage::appVersion(BundleInfo::fromBuild());
    EXPECT_EQ(page<AboutPage>().versionLine(), version);
    // The whole page is compared in order, so a row added, moved or reworded anywhere on it fails
    // here. A bare "#" is a section header without a title.
    EXPECT_EQ(describe(view().page()),
              (QStringList{
                  "#",
                  "Row QWidget",
                  "# Updates",
                  "Note: Updates are off in this verification view.",
                  "# Open source",
                  "Value License: " + AboutPage::licenseName(),
                  "Note: " + AboutPage::disclaimerText(),
                  "# Feature availability",
                  "Note: Media, device status, calendar, timers, weather, and the optional file tray use live data. "
                  "Hardware support and granted permissions affect availability.",
                  "Note: Notification mirroring is best effort. Lock-screen visibility depends on the desktop's "
                  "screen locker.",
                  "#",
                  "Buttons: Review Setup…",
              }));
    EXPECT_EQ(page<AboutPage>().icon()->color(), PreferenceAccent::color(QStringLiteral("mint")));
    change([](Preferences &p) { p.accent = QStringLiteral("pink"); });
    EXPECT_EQ(page<AboutPage>().icon()->color(), PreferenceAccent::color(QStringLiteral("pink")));
    // A text the accents do not know (set without the store's normalisation) gives the system accent.
    change([](Preferences &p) { p.accent = QStringLiteral("green"); }, false);
    EXPECT_EQ(page<AboutPage>().icon()->color(), PreferenceAccent::systemAccent());
}

TEST_F(AboutPageTest, WithAnUpdaterTheUpdatesSectionHoldsItsSettings)
{
    Updater updater(Updater::Launch{}, nullptr);
    open(SettingsPage::about, &updater);
    const QStringList rows = describe(view().page());
    // The section is cut out between two headers: with Updates at row 2 and Open source at row 7,
    // mid(3, 4) takes the four rows between. The assertion below stops the test when the first
    // header is missing and indexOf gives -1.
    const qsizetype updates = rows.indexOf(QStringLiteral("# Updates"));
    const qsizetype next = rows.indexOf(QStringLiteral("# Open source"));
    ASSERT_GE(updates, 0);
    const QStringList section = rows.mid(updates + 1, next - updates - 1);
    EXPECT_FALSE(section.contains(QStringLiteral("Note: Updates are off in this verification view.")));
    // Without an update framework nothing can be switched or checked, and the status says why.
    EXPECT_EQ(section,
              (QStringList{"Toggle Automatically check for updates: off (disabled)",
                           "Toggle Automatically download and install updates: off (disabled)",
                           "Buttons: Check for Updates… (disabled)", "Note: " + updater.status()}));
    // The page leaves the onboarding flag alone when it opens the setup again.
    view().setShowsOnboarding(true);
    EXPECT_FALSE(store().preferences().completedOnboarding);
    EXPECT_TRUE(view().showsOnboarding());
}

TEST_F(AboutPageTest, WhereThePackageManagerUpdatesTheSectionOnlySaysSo)
{
    Updater::Launch launch;
    launch.updatedByPackageManager = true;
    Updater updater(launch, nullptr);
    open(SettingsPage::about, &updater);
    const QStringList rows = describe(view().page());
    const qsizetype updates = rows.indexOf(QStringLiteral("# Updates"));
    ASSERT_GE(updates, 0);
    // Taking the next header into the comparison proves that the note is the section's single row,
    // with no toggles or check button after it.
    EXPECT_EQ(rows.mid(updates, 3),
              (QStringList{"# Updates", "Note: " + Updater::packageManagerText(), "# Open source"}));
}
