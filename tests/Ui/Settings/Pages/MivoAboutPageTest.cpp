/*
 * Checks the version line as a function of a bundle's values alone, then the About page's rows in
 * three situations: no updater, an updater without an update framework, and updates left to a
 * package manager. The page tests hand the updater to open() by pointer, so it is built first, and
 * then compare the text rows that describe() returns. The icon's colour is read from its widget,
 * since the rows do not carry it.
 */
#include "Ui/Settings/Pages/MivoAboutPage.h"

#include "Base/BundleInfo.h"
#include "Services/Updates/MivoUpdater.h"
#include "SettingsPageFixture.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/Settings/Common/MivoPreferenceAccent.h"

#include <gtest/gtest.h>

namespace {

using MivoAboutPageTest = SettingsPageFixture;

// An empty optional leaves the key out altogether, which is a different case from a key that holds
// an empty text. QVariant lets a case store a number where text is expected.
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

TEST(MivoAboutPageRules, TheVersionLineNamesWhatTheBundleHolds)
{
    // The short version decides first: when it is missing or a number, the line is "Development
    // build" even with a build of "27". A build that is missing or a number only drops the
    // brackets, so 27 gives "Version 1.4" and "27" gives "Version 1.4 (27)". Texts are used as
    // they stand: an empty short version leaves two spaces, and " 2.0 " is not trimmed.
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
        EXPECT_EQ(MivoAboutPage::appVersion(bundle(c.shortVersion, c.build)), QString::fromUtf8(c.line)) << c.line;
}

TEST_F(MivoAboutPageTest, WithoutAnUpdaterTheUpdatesSectionSaysSoAndTheIconTakesTheAccent)
{
    open(MivoSettingsPage::about);
    // Taken from the running build's own bundle, so the test does not depend on a particular
    // version number.
    const QString version = MivoAboutPage::appVersion(BundleInfo::fromBuild());
    EXPECT_EQ(page<MivoAboutPage>().versionLine(), version);
    EXPECT_EQ(describe(view().page()),
              (QStringList{
                  "#",
                  "Row QWidget",
                  "# Updates",
                  "Note: Updates are off in this verification view.",
                  "# Open source",
                  "Value License: " + MivoAboutPage::licenseName(),
                  "Note: " + MivoAboutPage::disclaimerText(),
                  "# Feature availability",
                  "Note: Media, device status, calendar, timers, weather, and the optional file tray use live data. "
                  "Hardware support and granted permissions affect availability.",
                  "Note: Automatic audio mixing is controlled by your player. Notification mirroring is best effort. "
                  "Lock-screen visibility depends on the desktop's screen locker.",
                  "#",
                  "Buttons: Review Setup…",
              }));
    // No preference has been changed yet, so mint is the accent the page starts with.
    EXPECT_EQ(page<MivoAboutPage>().icon()->color(), MivoPreferenceAccent::color(QStringLiteral("mint")));
    change([](MivoPreferences &p) { p.accent = QStringLiteral("pink"); });
    EXPECT_EQ(page<MivoAboutPage>().icon()->color(), MivoPreferenceAccent::color(QStringLiteral("pink")));
    // A text the accents do not know (set without the store's normalisation) gives the system accent.
    change([](MivoPreferences &p) { p.accent = QStringLiteral("green"); }, false);
    // The icon was pink just before, so this also shows that an unknown text does not leave the
    // earlier colour standing.
    EXPECT_EQ(page<MivoAboutPage>().icon()->color(), MivoPreferenceAccent::systemAccent());
}

TEST_F(MivoAboutPageTest, WithAnUpdaterTheUpdatesSectionHoldsItsSettings)
{
    // The null second argument means there is no update framework.
    MivoUpdater updater(MivoUpdater::Launch{}, nullptr);
    open(MivoSettingsPage::about, &updater);
    const QStringList rows = describe(view().page());
    const qsizetype updates = rows.indexOf(QStringLiteral("# Updates"));
    const qsizetype next = rows.indexOf(QStringLiteral("# Open source"));
    ASSERT_GE(updates, 0);
    // Cuts out the rows strictly between the two headings. With the headings at 2 and 7 this is
    // mid(3, 4), which gives rows 3 to 6.
    const QStringList section = rows.mid(updates + 1, next - updates - 1);
    EXPECT_FALSE(section.contains(QStringLiteral("Note: Updates are off in this verification view.")));
    // Without an update framework nothing can be switched or checked, and the status says why.
    EXPECT_EQ(section,
              (QStringList{"Toggle Automatically check for updates: off (disabled)",
                           "Toggle Automatically download and install updates: off (disabled)",
                           "Buttons: Check for Updates… (disabled)", "Note: " + updater.status()}));
    // The page leaves the onboarding flag alone when it opens the setup again.
    view().setShowsOnboarding(true);
    // Showing the setup is the view's own state; the stored flag must not change along with it.
    EXPECT_FALSE(store().preferences().completedOnboarding);
    EXPECT_TRUE(view().showsOnboarding());
}

TEST_F(MivoAboutPageTest, WhereThePackageManagerUpdatesTheSectionOnlySaysSo)
{
    MivoUpdater::Launch launch;
    launch.updatedByPackageManager = true;
    MivoUpdater updater(launch, nullptr);
    open(MivoSettingsPage::about, &updater);
    const QStringList rows = describe(view().page());
    const qsizetype updates = rows.indexOf(QStringLiteral("# Updates"));
    ASSERT_GE(updates, 0);
    // Three rows from the heading on: the next heading has to follow the note directly, so no
    // switch or button can stand in between.
    EXPECT_EQ(rows.mid(updates, 3),
              (QStringList{"# Updates", "Note: " + MivoUpdater::packageManagerText(), "# Open source"}));
}
