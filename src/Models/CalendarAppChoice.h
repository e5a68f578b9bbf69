#pragma once

#include <QtCore/QString>

#include <optional>

// How the calendar application preference names its choice: a named choice ("calendar", the
// desktop's default, and the other system's applications), or an installed application by its
// desktop file ID ("org.gnome.Calendar.desktop"), which no named choice can equal even where an
// application's own ID is "calendar". A bare ID, as earlier versions stored one, still names its
// application unless it is a named choice.
class CalendarAppChoice final
{
public:
    // The stored text that chooses the application `identifier` (its ID without ".desktop").
    static QString forApplication(const QString &identifier);
    // The application a stored text chooses; none for a named choice.
    static std::optional<QString> application(const QString &stored);
};
