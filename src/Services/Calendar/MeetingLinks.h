#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QUrl>

#include <optional>

struct CalendarStoreEvent;

// Which link of an event joins its online meeting. Pure functions of their arguments, so the
// calendar reader may call them on its own thread.
class MeetingLinks final
{
public:
    MeetingLinks() = delete;

    // A web link with a host and without user or password, or a link of a meeting application.
    static bool isMeetingScheme(const QUrl &url);
    // Invitations put their meeting link near the top of the location or the notes: only this
    // many UTF-16 code units of each are searched, cut back to white space so that no link is
    // cut in two, however long the text.
    static constexpr qsizetype SearchedCharacters = 64 * 1024;

    // The event's own link when its scheme is acceptable (whatever its host); else the first link
    // in its location, then its notes (each as far as SearchedCharacters), that is a
    // meeting-application link or a web link to a known video-meeting service.
    static std::optional<QUrl> meetingURL(const CalendarStoreEvent &event);
    // The host, in any letter case, is a known video-meeting host or a subdomain of one.
    static bool isKnownMeetingHost(QStringView host);
};
