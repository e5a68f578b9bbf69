/*
 * Keeps the user's chosen weather place in one small JSON file and words the messages for when
 * that goes wrong. typed() makes a Place from entered values, save() writes it, restore() reads it
 * back under the same limits and remove() deletes it. File access goes through m_files, which also
 * deals with damaged files, except for the final unlink. Failures come back as values for the
 * caller to show, and notices from writing or setting aside a file are stored in m_lastNotice.
 */
#include "Services/Weather/WeatherSavedPlace.h"

#include "Base/NumberText.h"
#include "Base/PrivateFile.h"
#include "Base/Text.h"
#include "Services/Location/DeviceLocationRequest.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cerrno>
#include <unistd.h>

namespace {

constexpr qint64 MaximumPlaceFileBytes = 65'536;
constexpr qsizetype MaximumPlaceNameCharacters = 120;
constexpr qsizetype MaximumPlaceNameBytes = 1024;
// 256 scalars take at most 4 bytes each in UTF-8, 1,024 in all, which is exactly the byte limit
// restore() applies. Raising this alone could let typed() produce a name that is refused at the
// next start.
constexpr qsizetype PlaceNameScalarsKept = 256;

QString placeFileName() { return QStringLiteral("weather-location.json"); }

// Counts a surrogate pair as one scalar and never cuts through it; a lone surrogate also counts as
// one. For "a", an emoji and "b" with a count of 2, index goes 1, then 3, so the letter and the
// whole emoji are kept.
QString firstScalars(const QString &text, qsizetype count)
{
    qsizetype index = 0;
    for (qsizetype scalars = 0; scalars < count && index < text.size(); ++scalars)
        index += (text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
            ? 2
            : 1;
    return text.left(index);
}

QString withFullStop(QString text)
{
    // Reasons may or may not end in a full stop, so one is added only where needed to avoid a
    // double.
    if (!text.endsWith(u'.'))
        text += u'.';
    return text;
}

} // namespace

WeatherSavedPlace::WeatherSavedPlace(QString dataDirectory) : m_files(std::move(dataDirectory)) { }

QString WeatherSavedPlace::filePath() const { return m_files.directory() + u'/' + placeFileName(); }

QString WeatherSavedPlace::readText()
{
    return QStringLiteral("The saved weather location could not be read. Choose a location again.");
}

QString WeatherSavedPlace::invalidText()
{
    return QStringLiteral("The saved weather location is invalid. Choose a location again.");
}

QString WeatherSavedPlace::coordinatesText()
{
    return QStringLiteral("Enter a latitude from −90 to 90 and a longitude from −180 to 180.");
}

QString WeatherSavedPlace::saveFailedText(const QString &reason)
{
    return QStringLiteral("Weather works for this session, but the location could not be saved: ")
        + withFullStop(reason);
}

QString WeatherSavedPlace::removeFailedText(const QString &reason)
{
    return QStringLiteral("The saved weather location could not be removed: ") + withFullStop(reason);
}

// Gives nothing when the coordinates are refused. An accepted place is marked as consented, which
// restore() insists on.
std::optional<WeatherSavedPlace::Place> WeatherSavedPlace::typed(double latitude, double longitude, const QString &name)
{
    if (!DeviceLocationRequest::validCoordinates(latitude, longitude))
        return std::nullopt;
    // The cut comes before the trim, so a name that starts with more than 256 spaces ends up empty
    // and is replaced by the coordinates below.
    QString bounded = Text::leadingCharacters(firstScalars(name, PlaceNameScalarsKept).trimmed(),
                                              MaximumPlaceNameCharacters);
    if (bounded.isEmpty()) {
        // As the C library rounds, with a point whatever the locale: "52.52°, 13.41°".
        bounded = NumberText::formatted(u"%.2f°", latitude) + QStringLiteral(", ")
            + NumberText::formatted(u"%.2f°", longitude);
    }
    return Place{latitude, longitude, bounded, true};
}

WeatherSavedPlace::Restored WeatherSavedPlace::restore()
{
    // A file that cannot be used is named in the error and kept aside before the first save
    // replaces it.
    const DamagedFiles::Read read = m_files.read(placeFileName(), MaximumPlaceFileBytes);
    // An unreadable file gives an error, while a file that does not exist gives neither place nor
    // error, which is the normal state before a first save.
    if (read.error)
        return {std::nullopt, read.error};
    if (!read.bytes)
        return {};
    // The parse error is not looked at: a failed parse leaves a null document, its object is
    // empty, and the type checks below refuse it.
    const QJsonDocument document = QJsonDocument::fromJson(*read.bytes);
    const QJsonObject object = document.object();
    const QJsonValue latitude = object.value(u"latitude");
    const QJsonValue longitude = object.value(u"longitude");
    const QJsonValue name = object.value(u"name");
    const QJsonValue consented = object.value(u"consented");
    if (!document.isObject() || !latitude.isDouble() || !longitude.isDouble() || !name.isString()
        || !consented.isBool()) {
        return {std::nullopt, m_files.reportInvalid(placeFileName(), CodedError::file(CodedError::CoderReadCorrupt))};
    }
    const Place place{latitude.toDouble(), longitude.toDouble(), name.toString(), consented.toBool()};
    // The file may have been edited by hand, so its values are tested again. A place stored
    // without consent counts as invalid, and an overlong name is refused instead of shortened.
    if (!place.consented || !DeviceLocationRequest::validCoordinates(place.latitude, place.longitude)
        || Text::exceedsCharacters(place.name, MaximumPlaceNameCharacters)
        || place.name.toUtf8().size() > MaximumPlaceNameBytes) {
        return {std::nullopt,
                m_files.reportInvalid(placeFileName(), CodedError::file(CodedError::CoderReadCorrupt, invalidText()))};
    }
    return {place, std::nullopt};
}

std::optional<QString> WeatherSavedPlace::save(const Place &place)
{
    const QJsonObject object{{QStringLiteral("latitude"), place.latitude},
                             {QStringLiteral("longitude"), place.longitude},
                             {QStringLiteral("name"), place.name},
                             {QStringLiteral("consented"), place.consented}};
    CodedError error;
    std::optional<QString> notice;
    const bool saved = m_files.write(placeFileName(), QJsonDocument(object).toJson(QJsonDocument::Compact), &notice,
                                     &error);
    // Taken over even when the write failed. With no new notice the earlier one stays, whereas
    // remove() replaces it with whatever keepAside() gave.
    if (notice)
        m_lastNotice = notice;
    if (!saved)
        return saveFailedText(error.description);
    return std::nullopt;
}

std::optional<QString> WeatherSavedPlace::remove()
{
    // A damaged file is kept aside rather than removed; the place is gone either way.
    if (m_files.contains(placeFileName())) {
        std::optional<QString> notice;
        CodedError error;
        // On failure this returns before the unlink, so a damaged file that could not be kept
        // aside is not deleted.
        if (!m_files.keepAside(placeFileName(), &notice, &error))
            return removeFailedText(error.description);
        m_lastNotice = notice;
    }
    // A path that cannot exist (a file where a directory should be) holds no place either.
    if (::unlink(QFile::encodeName(filePath()).constData()) != 0 && errno != ENOENT && errno != ENOTDIR)
        return removeFailedText(PrivateFile::posixError(errno).description);
    // Also reached when there was no file to delete, so removing a place twice succeeds both
    // times.
    return std::nullopt;
}
