#pragma once

#include "Platform/Platform.h"

#include <QtCore/QList>
#include <QtCore/QString>

// The players and calendar applications the preferences may name on this host: only what a player
// or an installed application here can match. A stored choice that nothing here matches (another
// system's player, a calendar application since removed) stays stored, and the default choice is
// in force instead, so it never blanks now playing or opens nothing.
class HostChoices final
{
public:
    struct Choice
    {
        QString label;
        QString value;
        bool operator==(const Choice &) const = default;
    };

    // The platform's services must outlive this.
    explicit HostChoices(const Platform &platform) : m_platform(platform) { }

    // The choices in force where a stored one is not offered: any player, the desktop's calendar.
    static QString defaultPlayer();
    static QString defaultCalendarApplication();

    QList<Choice> players() const;
    QString playerInForce(const QString &stored) const;
    QList<Choice> calendarApplications() const;
    QString calendarApplicationInForce(const QString &stored) const;

private:
    bool isInstalled(const QString &identifier) const;

    const Platform &m_platform;
};
