#pragma once

#include "Platform/UrlOpener.h"

class LinuxApplications;
class LinuxUrlOpener;

// Links opened through the desktop, with the system calendar's links ("calshow:" with a day,
// "ical://") handed to the user's calendar application: the desktop entry that is the default
// handler of text/calendar. Desktop calendars share no link for a day, so the application opens
// as it would from the launcher. Every other link goes to `links` unchanged.
class LinuxCalendarHandoff final : public UrlOpener
{
public:
    // Both must outlive the hand-off.
    LinuxCalendarHandoff(LinuxUrlOpener &links, LinuxApplications &applications);

    bool open(const QUrl &url) override;
    void openThen(const QUrl &url, Answer answered) override;
    void reveal(const QList<QUrl> &files) override;
    // For the system calendar's links, the identity the panel asks for its system calendar, when
    // a calendar application is installed as the default handler; none without one.
    std::optional<QString> applicationIdentifierForURL(const QUrl &url) const override;

    // The installed desktop entry of the user's calendar application; none without one.
    std::optional<QString> calendarApplicationPath() const;

    static bool isSystemCalendarLink(const QUrl &url);

private:
    LinuxUrlOpener &m_links;
    LinuxApplications &m_applications;
};
