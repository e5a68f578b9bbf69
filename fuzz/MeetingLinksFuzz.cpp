// Feeds arbitrary bytes to the calendar's link detection: the free-text link finder over the
// whole input, and the meeting link of an event whose location, notes, address and title are the
// input's NUL-separated parts. Matches lie inside the text, in order, without overlapping.

#include "Services/Calendar/MeetingLinks.h"

#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Platform/CalendarStore.h"
#include "Services/Travel/LinkDetector.h"

using FuzzTargets::check;

TESSARYN_FUZZ_TARGET("meeting-links")
{
    const QByteArray bytes = FuzzSupport::bytesOf(data, size);
    const QString text = QString::fromUtf8(bytes);
    qsizetype end = 0;
    for (const LinkDetector::Match &match : LinkDetector::find(text)) {
        check(match.start >= end && match.length > 0 && match.start + match.length <= text.size());
        end = match.start + match.length;
    }

    const QList<QByteArray> parts = FuzzSupport::parts(bytes, 4);
    CalendarStoreEvent event;
    event.calendarItemIdentifier = QStringLiteral("fuzz");
    event.location = QString::fromUtf8(parts.at(0));
    event.notes = QString::fromUtf8(parts.at(1));
    if (!parts.at(2).isEmpty())
        event.url = QUrl::fromEncoded(parts.at(2));
    event.title = QString::fromUtf8(parts.at(3));
    if (const std::optional<QUrl> link = MeetingLinks::meetingURL(event))
        check(link->isValid() && !link->scheme().isEmpty());
    return 0;
}
