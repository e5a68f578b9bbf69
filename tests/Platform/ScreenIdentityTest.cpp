/*
 * Checks how the four texts a screen reports (connector, manufacturer, model and serial number)
 * become a repeatable UUID, a number, a display name and a built-in flag. Most tests pass literal
 * texts to fromReport(); the last compares of() with it on the real primary screen, and so needs a
 * running QGuiApplication.
 */
#include "Platform/ScreenIdentity.h"

#include "Base/Json.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

TEST(ScreenIdentityTest, SameReportSameIdentityAcrossCalls)
{
    const auto a = ScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    const auto b = ScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    EXPECT_EQ(a, b);
    // Stops the test on failure, because the lines below index into the text and dereference the
    // parsed UUID.
    ASSERT_TRUE(Json::isUUIDText(a.uuid));
    EXPECT_EQ(a.uuid, a.uuid.toUpper());
    // Name-based: version 5.
    EXPECT_EQ(a.uuid.at(14), QLatin1Char('5'));
    EXPECT_NE(a.id, 0u);
    // The number is the UUID's first 32 bits.
    EXPECT_EQ(a.id, Json::parseUUID(a.uuid)->data1);
    EXPECT_EQ(a.name, QStringLiteral("Dell Inc. DELL U2720Q"));
    EXPECT_FALSE(a.isBuiltIn);
}

TEST(ScreenIdentityTest, EveryReportedValueTellsScreensApart)
{
    const auto base = ScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    // The first four change one text each. The last moves the boundary between connector and
    // manufacturer while the joined letters stay the same.
    const ScreenIdentity others[] = {
        ScreenIdentity::fromReport(u"DP-2", u"Dell Inc.", u"DELL U2720Q", u"8KX1234"),
        ScreenIdentity::fromReport(u"DP-1", u"Dell", u"DELL U2720Q", u"8KX1234"),
        ScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2723Q", u"8KX1234"),
        ScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1235"),
        // Texts that would run together without a separator.
        ScreenIdentity::fromReport(u"DP-1Dell Inc.", u"", u"DELL U2720Q", u"8KX1234"),
    };
    for (const auto &other : others) {
        EXPECT_NE(other.uuid, base.uuid) << other.name.toStdString();
        // Checked separately because the number is only part of the UUID: two UUIDs that differ
        // further on could share it.
        EXPECT_NE(other.id, base.id) << other.name.toStdString();
    }
}

TEST(ScreenIdentityTest, InternalConnectorsAreBuiltInAndNamesFallBackToTheConnector)
{
    struct Case
    {
        const char16_t *connector;
        const char16_t *manufacturer;
        const char16_t *model;
        bool builtIn;
        const char *name;
    };
    // Connectors starting with eDP, LVDS or DSI are built in, in either letter case. The name
    // joins trimmed manufacturer and model, then falls back to the connector, and finally to
    // "Display".
    const Case cases[] = {
        {u"eDP-1", u"BOE", u"0x0BCA", true, "BOE 0x0BCA"},
        {u"LVDS1", u"", u"", true, "LVDS1"},
        {u"DSI-1", u"", u"Panel", true, "Panel"},
        {u"edp-2", u" Sharp ", u"", true, "Sharp"},
        {u"HDMI-A-1", u"", u"", false, "HDMI-A-1"},
        {u"DP-3", u"LG Electronics", u"LG HDR 4K", false, "LG Electronics LG HDR 4K"},
        {u"VGA-1", u"", u"", false, "VGA-1"},
        {u"XWAYLAND0", u"", u"", false, "XWAYLAND0"},
        {u"", u"", u" ", false, "Display"},
    };
    for (const Case &c : cases) {
        const auto identity = ScreenIdentity::fromReport(c.connector, c.manufacturer, c.model, u"");
        EXPECT_EQ(identity.isBuiltIn, c.builtIn) << c.name;
        EXPECT_EQ(identity.name, QString::fromUtf8(c.name));
    }
}

TEST(ScreenIdentityTest, QtScreenIsIdentifiedByWhatItReports)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const auto identity = ScreenIdentity::of(*screen);
    EXPECT_EQ(
        identity,
        ScreenIdentity::fromReport(screen->name(), screen->manufacturer(), screen->model(), screen->serialNumber()));
    EXPECT_TRUE(Json::isUUIDText(identity.uuid));
    EXPECT_FALSE(identity.name.isEmpty());
}
