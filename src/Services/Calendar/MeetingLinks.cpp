#include "Services/Calendar/MeetingLinks.h"

#include "Platform/CalendarStore.h"
#include "Services/Travel/LinkDetector.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>

namespace {

// The web hosts of the video-meeting services whose links count as meeting links, subdomains
// included. One table: add a service here and nowhere else.
constexpr std::array<const char16_t *, 14> MeetingHosts{
    u"zoom.us",
    u"zoom.com",        // Zoom
    u"meet.google.com", // Google Meet
    u"teams.microsoft.com",
    u"teams.live.com", // Microsoft Teams
    u"teams.microsoft.us",
    u"webex.com", // Webex
    u"chime.aws", // Amazon Chime
    u"gotomeet.me",
    u"gotomeeting.com",    // GoTo Meeting
    u"whereby.com",        // Whereby
    u"meet.jit.si",        // Jitsi Meet
    u"v.ringcentral.com",  // RingCentral Video
    u"facetime.apple.com", // FaceTime
};

// Links that open a meeting application directly.
constexpr std::array<const char16_t *, 7> MeetingApplicationSchemes{
    u"zoommtg", u"zoomus", u"msteams", u"webex", u"chime", u"facetime", u"facetime-audio",
};

bool isWebScheme(const QString &scheme) { return scheme == u"https" || scheme == u"http"; }

bool isMeetingApplicationScheme(const QString &scheme)
{
    return std::any_of(MeetingApplicationSchemes.cbegin(), MeetingApplicationSchemes.cend(),
                       [&](const char16_t *known) { return scheme == QStringView(known); });
}

// A web link that names a host and carries no credentials, which a meeting link never needs and
// which could make a link look like it goes to a host it does not.
bool isPlainWebLink(const QUrl &url)
{
    return !url.host().isEmpty() && url.userName().isEmpty() && url.password().isEmpty();
}

// The link a detected stretch of text stands for: as written when it has a scheme, a mail link
// for an address, else a web link.
std::optional<QUrl> detectedURL(const QString &text)
{
    // Never destroyed: the calendar reader's thread, which may outlive the program's teardown,
    // uses it.
    static const QRegularExpression &scheme = *new QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    QString written = text;
    if (!scheme.match(text).hasMatch()) {
        const qsizetype at = text.indexOf(u'@');
        const qsizetype slash = text.indexOf(u'/');
        written = (at > 0 && (slash < 0 || at < slash) ? QStringLiteral("mailto:") : QStringLiteral("http://")) + text;
    }
    const QUrl url(written, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

// The part of a location or notes that is searched for a link.
QString searched(const QString &text)
{
    if (text.size() <= MeetingLinks::SearchedCharacters)
        return text;
    qsizetype end = MeetingLinks::SearchedCharacters;
    while (end > 0 && !text.at(end).isSpace())
        --end;
    return text.first(end);
}

} // namespace

bool MeetingLinks::isKnownMeetingHost(QStringView host)
{
    const QString lower = host.toString().toLower();
    return std::any_of(MeetingHosts.cbegin(), MeetingHosts.cend(), [&](const char16_t *known) {
        const QStringView entry(known);
        return lower == entry || (lower.endsWith(entry) && lower.at(lower.size() - entry.size() - 1) == u'.');
    });
}

bool MeetingLinks::isMeetingScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (isWebScheme(scheme))
        return isPlainWebLink(url);
    return isMeetingApplicationScheme(scheme);
}

std::optional<QUrl> MeetingLinks::meetingURL(const CalendarStoreEvent &event)
{
    // A field that holds no valid address is passed over like one of another scheme.
    if (event.url && event.url->isValid() && isMeetingScheme(*event.url))
        return event.url;

    QStringList parts;
    if (event.location)
        parts.append(searched(*event.location));
    if (event.notes)
        parts.append(searched(*event.notes));
    const QString text = parts.join(u'\n');
    for (const LinkDetector::Match &match : LinkDetector::find(text)) {
        const std::optional<QUrl> url = detectedURL(text.mid(match.start, match.length));
        if (!url)
            continue;
        const QString scheme = url->scheme().toLower();
        if (isWebScheme(scheme) ? isPlainWebLink(*url) && isKnownMeetingHost(url->host())
                                : isMeetingApplicationScheme(scheme))
            return url;
    }
    return std::nullopt;
}
