#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <optional>

// Turns the free text of an event's location into a short map query: links, online-meeting
// details, bare labels and dial-in numbers are dropped, and at most three place pieces are kept.
class TravelDestinationQuery final
{
public:
    // The longest query, and the longest place name shown from a map reply, in characters.
    static constexpr qsizetype MaximumCharacters = 300;

    // The map query the location names, or none when it names no physical place.
    static std::optional<QString> fromLocation(const QString &location);
};
