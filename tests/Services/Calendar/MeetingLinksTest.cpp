/*
 * Checks which link MeetingLinks picks from a calendar event as the one to join. The tests build
 * events from optional texts, pass them to meetingURL() and compare the answer as text, which
 * fixes both the choice and its normalised form. The event's own link comes first and may lie on
 * any host; then the location and the notes are searched, where a web link needs a known meeting
 * host. The scheme and host checks are also called directly, and a last test covers how far long
 * texts are searched.
 */
#include "Services/Calendar/MeetingLinks.h"

#include "Platform/CalendarStore.h"

#include <gtest/gtest.h>

namespace {

CalendarStoreEvent withLinks(std::optional<QString> url, std::optional<QString> location, std::optional<QString> notes)
{
    // A part that is not given stays without a value, so a test can tell a missing link field from
    // one that holds a bad address.
    CalendarStoreEvent event;
    if (url)
        event.url = QUrl(*url);
    event.location = std::move(location);
    event.notes = std::move(notes);
    return event;
}

std::optional<QString> found(const CalendarStoreEvent &event)
{
    // QUrl puts the scheme and host in lower case and keeps the path as it is, so the expected
    // texts are written in that form. No link stays nullopt and cannot be mistaken for an empty
    // address.
    const std::optional<QUrl> url = MeetingLinks::meetingURL(event);
    return url ? std::optional<QString>(url->toString()) : std::nullopt;
}

} // namespace

TEST(MeetingLinksTest, TheEventsOwnLinkComesFirstWhenItsSchemeIsAcceptable)
{
    const QString notes = QStringLiteral("Join: https://meet.google.com/abc-defg-hij");
    // Any host will do in the link field, ahead of a meeting link in the notes.
    EXPECT_EQ(found(withLinks(QStringLiteral("https://intranet.example.org/standup"), std::nullopt, notes)),
              QStringLiteral("https://intranet.example.org/standup"));
    // A mail or file link in the field is passed over for the notes' link, here on a subdomain.
    for (const QString &field : {QStringLiteral("mailto:team@example.org"), QStringLiteral("file:///tmp/agenda.pdf"),
                                 QStringLiteral("https://user@intranet.example.org/")}) {
        SCOPED_TRACE(field.toStdString());
        // The third field is a web link, but the user name before its @ rules it out.
        EXPECT_EQ(found(withLinks(field, std::nullopt, QStringLiteral("Dial in at https://acme.zoom.us/j/123"))),
                  QStringLiteral("https://acme.zoom.us/j/123"));
    }
    // A field that holds no valid address (found by fuzzing) is no link to join either.
    CalendarStoreEvent broken = withLinks(std::nullopt, std::nullopt,
                                          QStringLiteral("Dial in at https://acme.zoom.us/j/123"));
    // The optional does hold a QUrl here, just an invalid one, so testing only for a value would
    // not pass it over.
    broken.url = QUrl::fromEncoded("https://meein:&htt//emet.go]]");
    ASSERT_FALSE(broken.url->isValid());
    EXPECT_EQ(found(broken), QStringLiteral("https://acme.zoom.us/j/123"));
}

TEST(MeetingLinksTest, LinksInTheLocationAndTheNotes)
{
    struct Case
    {
        const char *name;
        std::optional<QString> location;
        std::optional<QString> notes;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"an ordinary page is skipped for the meeting link after it", std::nullopt,
         QStringLiteral("Agenda: https://example.com/agenda\nJoin: https://teams.microsoft.com/l/meetup-join/abc"),
         QStringLiteral("https://teams.microsoft.com/l/meetup-join/abc")},
        {"the location before the notes", QStringLiteral("https://whereby.com/room"),
         QStringLiteral("https://meet.jit.si/other"), QStringLiteral("https://whereby.com/room")},
        {"location only", QStringLiteral("Room 4 or zoom.us/j/987"), std::nullopt,
         QStringLiteral("http://zoom.us/j/987")},
        {"the host written in capitals", std::nullopt, QStringLiteral("HTTPS://Meet.Google.com/xyz"),
         QStringLiteral("https://meet.google.com/xyz")},
        {"an application link in any letter case, without a host test", std::nullopt,
         QStringLiteral("Open ZoomMtg://zoom.us/join?confno=1 now"), QStringLiteral("zoommtg://zoom.us/join?confno=1")},
        {"a host that only ends with a known one's text", std::nullopt, QStringLiteral("https://notzoom.us/j/1"),
         std::nullopt},
        {"a known host after user information", std::nullopt, QStringLiteral("https://zoom.us@evil.example/j/1"),
         std::nullopt},
        {"user information before a known host", std::nullopt, QStringLiteral("https://guest:pw@zoom.us/j/1"),
         std::nullopt},
        {"a mail address of a meeting service", std::nullopt, QStringLiteral("Write to help@zoom.us"), std::nullopt},
        {"neither location nor notes", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(withLinks(std::nullopt, c.location, c.notes)), c.expected);
    }
}

TEST(MeetingLinksTest, SchemesAndHostsAccepted)
{
    EXPECT_TRUE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("https://example.org/x"))));
    EXPECT_TRUE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("facetime-audio:+15555550100"))));
    EXPECT_TRUE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("MSTEAMS:/l/meetup-join/1"))));
    // A web link needs a host and no user information, while the two application links above pass
    // without a host.
    EXPECT_FALSE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("https:///no-host"))));
    EXPECT_FALSE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("https://a:b@example.org/"))));
    EXPECT_FALSE(MeetingLinks::isMeetingScheme(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(MeetingLinks::isMeetingScheme(QUrl()));

    EXPECT_TRUE(MeetingLinks::isKnownMeetingHost(u"us02web.ZOOM.us"));
    EXPECT_TRUE(MeetingLinks::isKnownMeetingHost(u"v.ringcentral.com"));
    // Subdomains of a known host count, but a parent does not: v.ringcentral.com is known,
    // ringcentral.com is not.
    EXPECT_FALSE(MeetingLinks::isKnownMeetingHost(u"ringcentral.com"));
    EXPECT_FALSE(MeetingLinks::isKnownMeetingHost(u"zoom.us.evil.example"));
    EXPECT_FALSE(MeetingLinks::isKnownMeetingHost(u""));
}

TEST(MeetingLinksTest, OnlyTheTopOfLongTextsIsSearched)
{
    const QString link = QStringLiteral("https://acme.zoom.us/j/123");
    const qsizetype limit = MeetingLinks::SearchedCharacters;
    // The link has 26 characters. Were the limit 1000, the first case would use (1000 - 26) / 5 -
    // 1 = 193 words, so the link would start at 965 and end before 991, inside the limit.
    const auto notesWith = [&](qsizetype fillerWords, const QString &filler) {
        return withLinks(std::nullopt, std::nullopt,
                         filler.repeated(fillerWords) + link + u' ' + filler.repeated(50'000));
    };
    // "word " is five characters: the link starts at five times the number of words.
    EXPECT_EQ(found(notesWith((limit - link.size()) / 5 - 1, QStringLiteral("word "))), link);
    // Again with 1000: 201 words put the start at 1005, past the limit. The next case uses 198
    // words and starts at 990, leaving ten characters of the link inside.
    EXPECT_EQ(found(notesWith(limit / 5 + 1, QStringLiteral("word "))), std::nullopt);
    // A link across the limit is left out rather than cut short into another link.
    EXPECT_EQ(found(notesWith(limit / 5 - 2, QStringLiteral("word "))), std::nullopt);
    // The location is searched as far as its own limit, ahead of the notes.
    CalendarStoreEvent both = notesWith(0, QStringLiteral("word "));
    // A million characters stand before this link. Were the limit shared between the texts, this
    // location would use it up and the link in the notes would be missed.
    both.location = QStringLiteral("a-").repeated(500'000) + QStringLiteral(" https://meet.jit.si/x");
    EXPECT_EQ(found(both), link);
}
