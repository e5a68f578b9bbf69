/*
 * Checks how a screen gets a lasting identity from the texts it reports: connector, manufacturer,
 * model and serial number. Together they give a name-based UUID, and the numeric id is taken from
 * that UUID, so both repeat across calls with the same report. The display name and the built-in
 * flag are derived from the same texts. The last test needs a running QGuiApplication with a
 * screen.
 */
#include "Platform/MivoScreenIdentity.h"

#include "Base/MivoJson.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

TEST(MivoScreenIdentityTest, SameReportSameIdentityAcrossCalls)
{
    const auto a = MivoScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    const auto b = MivoScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    EXPECT_EQ(a, b);
    // The text carries no braces, so the version digit is at position 14, after eight digits, a
    // hyphen, four digits and a hyphen.
    ASSERT_TRUE(MivoJson::isUUIDText(a.uuid));
    EXPECT_EQ(a.uuid, a.uuid.toUpper());
    // Name-based: version 5.
    EXPECT_EQ(a.uuid.at(14), QLatin1Char('5'));
    EXPECT_NE(a.id, 0u);
    // The id is the first 32 bits of the UUID, its first eight hexadecimal digits.
    EXPECT_EQ(a.id, MivoJson::parseUUID(a.uuid)->data1);
    EXPECT_EQ(a.name, QStringLiteral("Dell Inc. DELL U2720Q"));
    EXPECT_FALSE(a.isBuiltIn);
}

TEST(MivoScreenIdentityTest, EveryReportedValueTellsScreensApart)
{
    const auto base = MivoScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1234");
    // The first four differ from the base in one text each. The last moves the manufacturer onto
    // the end of the connector, so plain joining would give the same string for both.
    const MivoScreenIdentity others[] = {
        MivoScreenIdentity::fromReport(u"DP-2", u"Dell Inc.", u"DELL U2720Q", u"8KX1234"),
        MivoScreenIdentity::fromReport(u"DP-1", u"Dell", u"DELL U2720Q", u"8KX1234"),
        MivoScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2723Q", u"8KX1234"),
        MivoScreenIdentity::fromReport(u"DP-1", u"Dell Inc.", u"DELL U2720Q", u"8KX1235"),
        // Texts that would run together without a separator.
        MivoScreenIdentity::fromReport(u"DP-1Dell Inc.", u"", u"DELL U2720Q", u"8KX1234"),
    };
    for (const auto &other : others) {
        EXPECT_NE(other.uuid, base.uuid) << other.name.toStdString();
        EXPECT_NE(other.id, base.id) << other.name.toStdString();
    }
}

TEST(MivoScreenIdentityTest, InternalConnectorsAreBuiltInAndNamesFallBackToTheConnector)
{
    struct Case
    {
        const char16_t *connector;
        const char16_t *manufacturer;
        const char16_t *model;
        bool builtIn;
        const char *name;
    };
    // Manufacturer and model are trimmed and joined by a space; if both are empty the connector is
    // the name, and without that, "Display". "edp-2" shows that the case of the connector does not
    // matter, and "DP-3" that DP alone is not built in.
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
        const auto identity = MivoScreenIdentity::fromReport(c.connector, c.manufacturer, c.model, u"");
        EXPECT_EQ(identity.isBuiltIn, c.builtIn) << c.name;
        EXPECT_EQ(identity.name, QString::fromUtf8(c.name));
    }
}

TEST(MivoScreenIdentityTest, QtScreenIsIdentifiedByWhatItReports)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // Stops the test when there is no screen, before the pointer is dereferenced.
    ASSERT_NE(screen, nullptr);
    const auto identity = MivoScreenIdentity::of(*screen);
    EXPECT_EQ(identity,
              MivoScreenIdentity::fromReport(screen->name(), screen->manufacturer(), screen->model(),
                                             screen->serialNumber()));
    EXPECT_TRUE(MivoJson::isUUIDText(identity.uuid));
    EXPECT_FALSE(identity.name.isEmpty());
}
