#pragma once

#include "Base/DamagedFiles.h"

#include <QtCore/QString>

#include <optional>

// The weather place and how it is kept: the rules a place meets (coordinates in range, a name of
// at most 120 characters, the coordinates as the name of an unnamed one) and the file
// "weather-location.json" in the data directory that holds it, read back with damage handling
// and written after a damaged original is kept aside.
class WeatherSavedPlace final
{
public:
    // A place the user chose or located.
    struct Place
    {
        double latitude = 0;
        double longitude = 0;
        QString name;
        bool consented = false;

        bool operator==(const Place &) const = default;
    };

    explicit WeatherSavedPlace(QString dataDirectory);

    QString filePath() const;
    // Where a damaged file was kept before it was replaced or removed.
    std::optional<QString> lastNotice() const { return m_lastNotice; }

    // The place a user typed: none when the coordinates are out of range. The name is trimmed
    // and bounded; an empty one becomes the coordinates, "52.52°, 13.41°".
    static std::optional<Place> typed(double latitude, double longitude, const QString &name);

    // What the file holds: a usable place, or the text saying why it cannot be used. A damaged
    // file stays until the next save or removal keeps it aside.
    struct Restored
    {
        std::optional<Place> place;
        std::optional<QString> error;
    };
    Restored restore();
    // Writes the place; the failure sentence when nothing was written.
    std::optional<QString> save(const Place &place);
    // Removes the file, keeping a damaged one aside; the failure sentence when something is left.
    std::optional<QString> remove();

    // Texts the file and the rules give.
    static QString readText();
    static QString invalidText();
    static QString coordinatesText();
    static QString saveFailedText(const QString &reason);
    static QString removeFailedText(const QString &reason);

private:
    DamagedFiles m_files;
    std::optional<QString> m_lastNotice;
};
