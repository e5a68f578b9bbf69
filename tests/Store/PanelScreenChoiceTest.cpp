/*
 * Checks how the saved display preferences, the list of screens and the main display's ID become a
 * selection: a mode, the screens to use, a fallback flag and a status sentence. Most tests hand
 * resolve their own screens, built by the helpers with the IDs 1 (built-in), 2 (DELL) and 3 (LG)
 * that the tables refer to. The last one goes through SimulatedDisplays instead, first with Qt's
 * screens and then with a list set on it. Names are shortened for the description and the status,
 * not in the returned screen.
 */
#include "Store/PanelScreenChoice.h"

#include "Models/Preferences.h"
#include "Platform/ScreenIdentity.h"
#include "Platform/Simulated/SimulatedDisplays.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Screen = PanelScreenChoice::Screen;

const QString BuiltInDisplayUUID = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");
const QString DellUUID = QStringLiteral("11111111-2222-4333-8444-555555555555");
const QString LgUUID = QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678");
const QString StaleUUID = QStringLiteral("99999999-8888-4777-8666-555555555555");

Screen screen(quint32 id, std::optional<QString> uuid, const QString &name, bool builtIn = false)
{
    Screen s;
    s.id = id;
    s.uuid = std::move(uuid);
    s.name = name;
    s.isBuiltIn = builtIn;
    // Places the screens side by side: ID 1 starts at x = 0, ID 4 at 1512 * 3 = 4536.
    s.frame = QRectF(1512.0 * (id - 1), 0, 1512, 982);
    s.scale = 2;
    s.screenName = QStringLiteral("screen-") + QString::number(id);
    return s;
}

Screen builtInPanel() { return screen(1, BuiltInDisplayUUID, QStringLiteral("Built-in Display"), true); }
Screen dell() { return screen(2, DellUUID, QStringLiteral("DELL U2720Q")); }
Screen lg() { return screen(3, LgUUID, QStringLiteral("LG HDR 4K")); }

// The three settings have an order of precedence, as the table below shows: all displays first,
// then a saved UUID, then the built-in display, and the main display when none of these is set.
Preferences choice(bool all, bool builtIn, const QString &uuid = {})
{
    Preferences p;
    p.showOnAllDisplays = all;
    p.preferBuiltInDisplay = builtIn;
    p.selectedDisplayUUID = uuid;
    return p;
}

// One row: the preferences, screens and main ID go in, the rest is what must come out. A mainId
// that no screen carries, such as 0 or 7, means there is no main display to fall back on.
// requestedUUID is the saved UUID even when its display is gone, and empty when the saved text is
// no UUID.
struct Case
{
    const char *description;
    Preferences preferences;
    QList<Screen> screens;
    quint32 mainId;
    QLatin1StringView mode;
    QString requestedUUID;
    QList<quint32> selected;
    bool isFallback;
    QString status;
};

// Ends the sentences about a saved display that cannot be used. The built-in and main fallbacks do
// without it, since no display was saved. It starts with a space because it is joined straight to
// the name.
const QString Temporarily = QStringLiteral(" temporarily. The saved choice will resume when it is available.");

} // namespace

TEST(PanelScreenChoiceResolve, ChoosesDisplaysByModeWithFallbacksAndStatus)
{
    const QList<Screen> three = {builtInPanel(), dell(), lg()};
    const QList<Screen> externals = {dell(), lg()};
    const QString lower = DellUUID.toLower();
    // A display that cannot be used is replaced by the main one, and by the first in the list if
    // there is no main one either. With StaleUUID over three and main ID 3 no UUID matches, so {3}
    // is selected; over externals with main ID 0 it is {2}. In the mode for all displays the IDs
    // keep the list's order, {2, 3} though 3 is the main one. The braces row matters because QUuid
    // itself would read that form as a UUID.
    const Case cases[] = {
        {"all, one display",
         choice(true, true),
         {dell()},
         2,
         DisplayMode::All,
         {},
         {2},
         false,
         QStringLiteral("Showing on the available display.")},
        {"all with a saved display keeps the saved UUID",
         choice(true, true, lower),
         three,
         1,
         DisplayMode::All,
         DellUUID,
         {1, 2, 3},
         false,
         QStringLiteral("Showing on all 3 available displays.")},
        {"all, two displays",
         choice(true, false),
         externals,
         3,
         DisplayMode::All,
         {},
         {2, 3},
         false,
         QStringLiteral("Showing on all 2 available displays.")},
        {"selected in lower case matches the upper-case UUID",
         choice(false, true, lower),
         three,
         1,
         DisplayMode::Selected,
         DellUUID,
         {2},
         false,
         QStringLiteral("Using DELL U2720Q.")},
        {"selected ignores preferBuiltInDisplay",
         choice(false, false, LgUUID),
         three,
         2,
         DisplayMode::Selected,
         LgUUID,
         {3},
         false,
         QStringLiteral("Using LG HDR 4K.")},
        {"stale UUID falls back to the main display",
         choice(false, true, StaleUUID),
         three,
         3,
         DisplayMode::Selected,
         StaleUUID,
         {3},
         true,
         QStringLiteral("The saved display is unavailable. Using LG HDR 4K") + Temporarily},
        {"stale UUID without a main display falls back to the first",
         choice(false, true, StaleUUID),
         externals,
         0,
         DisplayMode::Selected,
         StaleUUID,
         {2},
         true,
         QStringLiteral("The saved display is unavailable. Using DELL U2720Q") + Temporarily},
        {"saved display unplugged",
         choice(false, true, BuiltInDisplayUUID),
         externals,
         2,
         DisplayMode::Selected,
         BuiltInDisplayUUID,
         {2},
         true,
         QStringLiteral("The saved display is unavailable. Using DELL U2720Q") + Temporarily},
        {"saved text that is no UUID behaves like none (built-in)",
         choice(false, true, QStringLiteral("DELL U2720Q")),
         three,
         2,
         DisplayMode::BuiltIn,
         {},
         {1},
         false,
         QStringLiteral("Using the built-in display.")},
        {"UUID in braces is no UUID (main)",
         choice(false, false, QLatin1Char('{') + DellUUID + QLatin1Char('}')),
         three,
         3,
         DisplayMode::Main,
         {},
         {3},
         false,
         QStringLiteral("Using the main display.")},
        {"built-in is found after an external display",
         choice(false, true),
         {dell(), builtInPanel(), lg()},
         2,
         DisplayMode::BuiltIn,
         {},
         {1},
         false,
         QStringLiteral("Using the built-in display.")},
        {"no built-in display falls back to the main display",
         choice(false, true),
         externals,
         3,
         DisplayMode::BuiltIn,
         {},
         {3},
         true,
         QStringLiteral("No built-in display is available. Using LG HDR 4K.")},
        {"no built-in and no main display falls back to the first",
         choice(false, true),
         externals,
         7,
         DisplayMode::BuiltIn,
         {},
         {2},
         true,
         QStringLiteral("No built-in display is available. Using DELL U2720Q.")},
        {"main display",
         choice(false, false),
         three,
         2,
         DisplayMode::Main,
         {},
         {2},
         false,
         QStringLiteral("Using the main display.")},
        {"main display missing",
         choice(false, false),
         three,
         0,
         DisplayMode::Main,
         {},
         {1},
         true,
         QStringLiteral("The main display is unavailable. Using Built-in Display.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const auto result = PanelScreenChoice::resolve(c.preferences, c.screens, c.mainId);
        const DisplaySelection &state = result.state;
        EXPECT_EQ(state.mode, c.mode);
        EXPECT_EQ(state.requestedUUID, c.requestedUUID);
        EXPECT_EQ(state.selectedDisplayIDs, c.selected);
        EXPECT_EQ(state.isFallback, c.isFallback);
        EXPECT_EQ(state.status, c.status);
        // The description covers the screens that were not selected as well; those in this table
        // are all usable, so the sizes agree.
        EXPECT_EQ(state.available.size(), c.screens.size());
        // The returned screens are the selected ones, carrying their screen and UUID.
        ASSERT_EQ(result.screens.size(), c.selected.size());
        for (qsizetype i = 0; i < result.screens.size(); ++i) {
            const auto &entry = result.screens.at(i);
            EXPECT_EQ(entry.id, c.selected.at(i));
            EXPECT_EQ(entry.screen.id, entry.id);
            EXPECT_EQ(entry.screen.screenName, QStringLiteral("screen-") + QString::number(entry.id));
            EXPECT_EQ(entry.uuid, entry.screen.uuid);
        }
    }
}

TEST(PanelScreenChoiceResolve, WithoutUsableScreensReturnsNothingAndKeepsTheChoice)
{
    Screen offline = dell();
    offline.isOnline = false;
    Screen inactive = lg();
    inactive.isActive = false;
    Screen asleep = builtInPanel();
    asleep.isAsleep = true;
    // Online, active and awake like a usual screen: the ID 0 alone rules it out.
    Screen noNumber = screen(0, StaleUUID, QStringLiteral("Unnumbered"));
    // An empty list and a list with nothing usable must give the same result. The four screens are
    // ruled out for four different reasons.
    const QList<QList<Screen>> screenLists = {{}, {offline, inactive, asleep, noNumber}};

    struct ModeCase
    {
        Preferences preferences;
        QLatin1StringView mode;
        // With nothing to show, just a saved display counts as replaced; the built-in and main
        // modes report no fallback.
        bool isFallback;
    };
    const ModeCase modes[] = {
        {choice(true, true, DellUUID), DisplayMode::All, false},
        {choice(false, true, DellUUID.toLower()), DisplayMode::Selected, true},
        {choice(false, true), DisplayMode::BuiltIn, false},
        {choice(false, false), DisplayMode::Main, false},
    };
    for (const auto &screens : screenLists) {
        for (const ModeCase &m : modes) {
            SCOPED_TRACE(std::string(m.mode.data()) + " over " + std::to_string(screens.size()) + " screens");
            // Main ID 2 belongs to the offline DELL in the second list, and being the main display
            // does not make it usable.
            const auto result = PanelScreenChoice::resolve(m.preferences, screens, 2);
            EXPECT_TRUE(result.screens.isEmpty());
            EXPECT_TRUE(result.state.available.isEmpty());
            EXPECT_TRUE(result.state.selectedDisplayIDs.isEmpty());
            EXPECT_EQ(result.state.mode, m.mode);
            EXPECT_EQ(result.state.requestedUUID, m.preferences.selectedDisplayUUID.isEmpty() ? QString() : DellUUID);
            EXPECT_EQ(result.state.isFallback, m.isFallback);
            EXPECT_EQ(result.state.status,
                      QStringLiteral("No active display is available. Your display choice is kept."));
        }
    }
}

TEST(PanelScreenChoiceResolve, DescribesEachUsableScreenOnce)
{
    Screen first = dell();
    // A screen to the left of and above the origin, with a scale unlike the helper's 2, to show
    // that frame and scale are passed on as given.
    first.frame = QRectF(-1920, -200, 1920, 1080);
    first.scale = 1;
    // The same display number again: only the first screen that carries it counts, so its UUID
    // does not make the panel's UUID ambiguous.
    Screen again = screen(2, BuiltInDisplayUUID, QStringLiteral("Mirror of DELL"));
    Screen asleep = lg();
    asleep.isAsleep = true;
    // A lower-case UUID is the same UUID; text that is no UUID is none.
    Screen lowerCase = screen(4, BuiltInDisplayUUID.toLower(), QStringLiteral("Panel"), true);
    Screen notUUID = screen(5, QStringLiteral("not-a-uuid"), QStringLiteral("Projector"));
    Screen noUUID = screen(6, std::nullopt, QStringLiteral("Headless"));

    const auto result = PanelScreenChoice::resolve(choice(true, true),
                                                   {first, again, asleep, lowerCase, notUUID, noUUID}, 4);

    // The second screen with ID 2 and the sleeping one are missing, and the others keep their
    // order. The last of the three flags is false for the rows without a UUID: such a display
    // cannot be saved as a choice. The x values come from the helper, for example 1512 * 4 = 6048
    // for ID 5.
    const QList<DisplayInfo> expected = {
        {2, DellUUID, QStringLiteral("DELL U2720Q"), false, false, true, -1920, -200, 1920, 1080, 1},
        {4, BuiltInDisplayUUID, QStringLiteral("Panel"), true, true, true, 4536, 0, 1512, 982, 2},
        {5, std::nullopt, QStringLiteral("Projector"), false, false, false, 6048, 0, 1512, 982, 2},
        {6, std::nullopt, QStringLiteral("Headless"), false, false, false, 7560, 0, 1512, 982, 2},
    };
    EXPECT_EQ(result.state.available, expected);
    EXPECT_EQ(result.state.selectedDisplayIDs, (QList<quint32>{2, 4, 5, 6}));
    EXPECT_EQ(result.state.status, QStringLiteral("Showing on all 4 available displays."));
    ASSERT_EQ(result.screens.size(), 4);
    // Compares the whole screen, so the later one with the same ID cannot have taken its place.
    EXPECT_EQ(result.screens.first().screen, first);
    EXPECT_EQ(result.screens.at(1).uuid, BuiltInDisplayUUID);
}

TEST(PanelScreenChoiceResolve, SharedUUIDMakesNeitherDisplaySelectable)
{
    // Both report one UUID (one in lower case): neither can be told apart, so neither is used.
    const QList<Screen> twins = {builtInPanel(), screen(2, DellUUID, QStringLiteral("Twin A")),
                                 screen(3, DellUUID.toLower(), QStringLiteral("Twin B"))};
    const auto result = PanelScreenChoice::resolve(choice(false, false, DellUUID), twins, 3);
    ASSERT_EQ(result.state.available.size(), 3);
    // A shared UUID affects its holders alone; the built-in screen has its own and stays
    // selectable.
    EXPECT_TRUE(result.state.available.at(0).canSelect);
    EXPECT_FALSE(result.state.available.at(1).canSelect);
    EXPECT_FALSE(result.state.available.at(2).canSelect);
    EXPECT_EQ(result.state.mode, DisplayMode::Selected);
    EXPECT_TRUE(result.state.isFallback);
    // Twin B is used because it is the main display, ID 3, and not because its UUID matches; the
    // fallback flag tells the two apart.
    EXPECT_EQ(result.state.selectedDisplayIDs, QList<quint32>{3});
    // Not the sentence for an unavailable display: the UUID is present, but twice.
    EXPECT_EQ(result.state.status,
              QStringLiteral("The saved display cannot be identified uniquely. Using Twin B") + Temporarily);
}

TEST(PanelScreenChoiceResolve, ReadsTheScreensAfreshOnEveryCall)
{
    // The saved display comes back: the next call uses it again without any change of the choice.
    const Preferences saved = choice(false, true, LgUUID);
    const auto away = PanelScreenChoice::resolve(saved, {builtInPanel()}, 1);
    EXPECT_TRUE(away.state.isFallback);
    EXPECT_EQ(away.state.selectedDisplayIDs, QList<quint32>{1});
    const auto back = PanelScreenChoice::resolve(saved, {builtInPanel(), lg()}, 1);
    EXPECT_FALSE(back.state.isFallback);
    EXPECT_EQ(back.state.selectedDisplayIDs, QList<quint32>{3});
    // The fallback stays in the result and is not written to the preferences, which is what lets
    // the LG return.
    EXPECT_EQ(saved.selectedDisplayUUID, LgUUID);
}

TEST(PanelScreenChoiceNames, CutToTheFirst128UserPerceivedCharacters)
{
    const QString accent = QStringLiteral("e\u0301");                                    // one character, two units
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");                         // one character, four units
    // Three emoji of two units each and two joiners make eight units.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    struct NameCase
    {
        const char *description;
        QString name;
        QString expected;
    };
    // The limit counts characters as a reader sees them, not UTF-16 units. 127 letters and one
    // accented e are 128 characters in 129 units and stay whole; with a second accented e there
    // are 129 characters, so the last goes as a whole. 130 flags are 520 units and are cut to 128
    // flags, or 512 units. The joined family is the 128th character, so "yz" is dropped.
    const NameCase cases[] = {
        {"empty", QString(), QString()},
        {"short", QStringLiteral("DELL U2720Q"), QStringLiteral("DELL U2720Q")},
        {"exactly 128", QString(128, u'a'), QString(128, u'a')},
        {"129 plain", QString(129, u'a'), QString(128, u'a')},
        {"300 plain", QString(300, u'b'), QString(128, u'b')},
        {"128 characters in 129 units stay whole", QString(127, u'a') + accent, QString(127, u'a') + accent},
        {"a combining mark is not split off", QString(127, u'a') + accent + accent, QString(127, u'a') + accent},
        {"flags count once each", flag.repeated(130), flag.repeated(128)},
        {"joined emoji count once", QString(127, u'x') + family + QStringLiteral("yz"), QString(127, u'x') + family},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(PanelScreenChoice::displayName(c.name), c.expected);
    }

    // The cut name is the one described and the one every status sentence uses.
    const QString longName = flag + QString(200, u'M');
    const QString cut = flag + QString(127, u'M');
    const Screen external = screen(2, DellUUID, longName);
    const QString usingSentence = QStringLiteral("Using ") + cut + QLatin1Char('.');
    struct SentenceCase
    {
        Preferences preferences;
        quint32 mainId;
        QString status;
    };
    // Four of the sentences that name a display. The single screen is ID 2, so it is selected in
    // all of them: by its UUID, as the main display or, with main ID 0, as the first.
    const SentenceCase sentences[] = {
        {choice(false, true, DellUUID), 2, usingSentence},
        {choice(false, true, StaleUUID), 2,
         QStringLiteral("The saved display is unavailable. Using ") + cut + Temporarily},
        {choice(false, true), 2, QStringLiteral("No built-in display is available. Using ") + cut + QLatin1Char('.')},
        {choice(false, false), 0, QStringLiteral("The main display is unavailable. Using ") + cut + QLatin1Char('.')},
    };
    for (const SentenceCase &s : sentences) {
        const auto result = PanelScreenChoice::resolve(s.preferences, {external}, s.mainId);
        ASSERT_EQ(result.state.available.size(), 1);
        EXPECT_EQ(result.state.available.first().name, cut);
        EXPECT_EQ(result.state.status, s.status);
        // The screen handed to the panel keeps the name it was given.
        EXPECT_EQ(result.screens.first().screen.name, longName);
    }
}

TEST(PanelScreenChoiceResolve, ReadsThePlatformDisplays)
{
    SimulatedDisplays displays;
    // Qt's own screens: the off-screen platform has no built-in panel, so the primary screen stands in.
    QScreen *primary = QGuiApplication::primaryScreen();
    // The primary screen is dereferenced next, so without one the test must stop here.
    ASSERT_NE(primary, nullptr);
    const auto identity = ScreenIdentity::of(*primary);
    const auto real = PanelScreenChoice::resolve(choice(false, true), displays);
    // With no list set on it, SimulatedDisplays reports Qt's screens.
    EXPECT_EQ(real.state.available.size(), QGuiApplication::screens().size());
    EXPECT_EQ(real.state.selectedDisplayIDs, QList<quint32>{identity.id});
    EXPECT_TRUE(real.state.isFallback);
    EXPECT_EQ(real.state.status,
              QStringLiteral("No built-in display is available. Using ") + identity.name + QLatin1Char('.'));
    ASSERT_EQ(real.screens.size(), 1);
    EXPECT_EQ(real.screens.first().screen.screenName, primary->name());
    EXPECT_EQ(real.screens.first().uuid, identity.uuid);

    // A list set by a scenario or a test, with its own main display.
    displays.setScreens({builtInPanel(), dell()}, 2);
    const auto set = PanelScreenChoice::resolve(choice(false, false), displays);
    // The list replaces Qt's screens, and its main ID of 2 picks the DELL, which is second in the
    // list and so at(1) below.
    EXPECT_EQ(set.state.selectedDisplayIDs, QList<quint32>{2});
    EXPECT_EQ(set.state.status, QStringLiteral("Using the main display."));
    EXPECT_EQ(set.state.available.at(1).isMain, true);
}
