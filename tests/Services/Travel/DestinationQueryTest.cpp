/*
 * Pins down the rules for turning a free-form location into a place query and for finding links
 * inside text. Tables of inputs and exact expected results go through
 * TravelController::destinationQuery and LinkDetector::find, and a separate test builds inputs
 * right at the 2048-byte limit. The table loops use EXPECT rather than ASSERT, so one failing row
 * does not hide the rows after it.
 */
#include "Services/Travel/LinkDetector.h"
#include "Services/Travel/TravelController.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct QueryCase
{
    const char *name;
    QString location;
    // std::nullopt stands for "no usable place". It differs from an optional holding an empty
    // string, so returning an empty query for such a row fails the test.
    std::optional<QString> query;
};

} // namespace

// The location is split at semicolons, bars, bullets and line breaks. Pieces that are links,
// dial-in details or mere meeting words drop out, and at most three of the rest are joined with ",
// ". So "Passcode 1234 | Studio B" gives "Studio B", while "Zoom Meeting" leaves nothing and gives
// no query.
TEST(DestinationQueryTest, TurnsLocationTextsIntoPlaceQueries)
{
    // These two sit on either side of the inclusive limit for one piece: 300 characters are
    // returned unchanged, 301 are dropped while the "Lobby" beside them survives.
    const QString longPiece = QString(301, u'a');
    const QString fitting = QString(300, u'a');
    // The joined text has a limit too, and exceeding it yields no query rather than a shortened
    // one: in the last row 150 + 2 for ", " + 150 makes 302.
    const QueryCase cases[] = {
        {"plain address", QStringLiteral("Main Street 1, Berlin"), QStringLiteral("Main Street 1, Berlin")},
        {"room then link", QStringLiteral("Room 4B; https://zoom.us/j/123"), QStringLiteral("Room 4B")},
        {"bare host link", QStringLiteral("Room 4B; zoom.us/j/123"), QStringLiteral("Room 4B")},
        {"zoom meeting", QStringLiteral("Zoom Meeting"), std::nullopt},
        {"video call", QStringLiteral("Join the video call"), std::nullopt},
        {"label", QStringLiteral("Location:"), std::nullopt},
        {"stop words only", QStringLiteral("Meeting link here"), std::nullopt},
        {"room name survives", QStringLiteral("Conference Room 4B"), QStringLiteral("Conference Room 4B")},
        {"coordinate pair", QStringLiteral("52.5200, 13.4050"), QStringLiteral("52.5200, 13.4050")},
        {"number alone", QStringLiteral("12345"), std::nullopt},
        {"coordinates out of range", QStringLiteral("91.0, 13.4"), std::nullopt},
        {"four pieces keep three", QStringLiteral("Main St 1 • Building C | Floor 3; Room 12"),
         QStringLiteral("Main St 1, Building C, Floor 3")},
        {"lines and dashes trimmed", QStringLiteral("  – Café Kranzler —\n\nKurfürstendamm 18, "),
         QStringLiteral("Café Kranzler, Kurfürstendamm 18")},
        {"dial-in piece dropped", QStringLiteral("Town Hall\nDial-in: +1 555 0100"), QStringLiteral("Town Hall")},
        {"passcode dropped", QStringLiteral("Passcode 1234 | Studio B"), QStringLiteral("Studio B")},
        {"leftover scheme separator", QStringLiteral("Room 5 ://x"), std::nullopt},
        {"tbd", QStringLiteral("TBD"), std::nullopt},
        {"empty", QString(), std::nullopt},
        {"only a link", QStringLiteral("https://meet.example.com/abc"), std::nullopt},
        {"e-mail address", QStringLiteral("Lobby; host@example.com"), QStringLiteral("Lobby")},
        {"piece of 301 characters dropped", longPiece + QStringLiteral("; Lobby"), QStringLiteral("Lobby")},
        {"piece of 300 characters kept", fitting, fitting},
        {"joined query over 300", QString(150, u'a') + u';' + QString(150, u'b'), std::nullopt},
    };
    for (const QueryCase &c : cases)
        EXPECT_EQ(TravelController::destinationQuery(c.location), c.query) << c.name;
}

TEST(DestinationQueryTest, MeasuresTheInputInBytes)
{
    // 2048 bytes pass; one byte more gives none even for a valid address.
    const QString address = QStringLiteral("Main Street 1");
    // The address is 13 ASCII characters, so 2035 spaces bring it to 2048 characters and as many
    // bytes.
    const QString padded = address + QString(2048 - address.size(), u' ');
    ASSERT_EQ(padded.toUtf8().size(), 2048);
    EXPECT_EQ(TravelController::destinationQuery(padded), address);
    // The extra character is a space that trimming would remove, so this also fixes that the limit
    // applies to the raw input.
    EXPECT_EQ(TravelController::destinationQuery(padded + u' '), std::nullopt);

    // Multi-byte text is measured in bytes: 1031 characters, but 2049 bytes.
    const QString place = QStringLiteral("Marienplatz; ");
    // 13 + 2 * 1000 = 2013 bytes pass the input limit; the second piece is then dropped for being
    // longer than 300 characters.
    EXPECT_EQ(TravelController::destinationQuery(place + QString(1000, u'ä')), QStringLiteral("Marienplatz"));
    const QString over = place + QString(1018, u'ä');
    ASSERT_EQ(over.toUtf8().size(), 2049);
    EXPECT_EQ(TravelController::destinationQuery(over), std::nullopt);
}

TEST(LinkDetectorTest, FindsLinksAndLeavesPlainTextAlone)
{
    struct Case
    {
        QString text;
        QStringList links;
    };
    // Punctuation after a link is not part of it, but a closing parenthesis stays when its opening
    // one lies inside the link, as in "Foo_(bar)". A dot between letters or digits is not enough:
    // "C.2" and "10.30" must give nothing.
    const Case cases[] = {
        {QStringLiteral("See https://example.com/a?b=1."), {QStringLiteral("https://example.com/a?b=1")}},
        {QStringLiteral("zoommtg://zoom.us/join?confno=1"), {QStringLiteral("zoommtg://zoom.us/join?confno=1")}},
        {QStringLiteral("www.example.org, then"), {QStringLiteral("www.example.org")}},
        {QStringLiteral("mail anna@example.de!"), {QStringLiteral("anna@example.de")}},
        {QStringLiteral("(meet.google.com/abc-defg-hij)"), {QStringLiteral("meet.google.com/abc-defg-hij")}},
        {QStringLiteral("tel:+15550100 or teams.microsoft.com"),
         {QStringLiteral("tel:+15550100"), QStringLiteral("teams.microsoft.com")}},
        {QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)"),
         {QStringLiteral("https://en.wikipedia.org/wiki/Foo_(bar)")}},
        {QStringLiteral("Main St. 1, Building C.2"), {}},
        {QStringLiteral("Floor 3: Room 12 at 10.30"), {}},
    };
    for (const Case &c : cases) {
        QStringList found;
        // Matches carry positions, not text, so each is cut out of the input before comparing;
        // this checks start and length together, and the order of the links.
        for (const LinkDetector::Match &match : LinkDetector::find(c.text))
            found.append(c.text.mid(match.start, match.length));
        EXPECT_EQ(found, c.links) << qPrintable(c.text);
    }
}
