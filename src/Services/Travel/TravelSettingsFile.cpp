/*
 * Holds the travel settings in memory and carries them to and from one private JSON file. load()
 * reads the bytes, decode() accepts them whole or not at all, and setSettings() publishes what was
 * accepted. save() goes the other way, from encode() to the file writer. Both paths report trouble
 * in two places, m_persistenceError and the error line of the shared publication, and save()
 * compares the two before it clears that line.
 */
#include "Services/Travel/TravelSettingsFile.h"

#include "Base/Json.h"
#include "Base/PrivateFile.h"
#include "Base/Published.h"
#include "Services/Travel/TravelPublication.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cmath>

namespace {

// Deadline keys have the length of a TravelLimits::digest() result, and decode() turns down a file
// holding a key of another length.
constexpr qsizetype DeadlineKeyLength = 64;

std::optional<QDateTime> dateFrom(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return Json::fromReferenceSeconds(value.toDouble());
}

// The limit itself is still inside: a latitude of 90 or -90 passes, 90.5 does not.
bool isCoordinate(double value, double limit) { return std::isfinite(value) && std::fabs(value) <= limit; }

std::optional<TravelOriginPoint> originFrom(const QJsonObject &object)
{
    const QJsonValue latitude = object.value(u"latitude");
    const QJsonValue longitude = object.value(u"longitude");
    const QJsonValue source = object.value(u"source");
    const QJsonValue consented = object.value(u"consented");
    const QJsonValue selectedAt = object.value(u"selectedAt");
    // Types are checked before any conversion, since a latitude stored as text would convert to 0,
    // which is a valid coordinate.
    if (!latitude.isDouble() || !longitude.isDouble() || !source.isString() || !consented.isBool()
        || !selectedAt.isDouble())
        return std::nullopt;
    TravelOriginPoint origin;
    origin.latitude = latitude.toDouble();
    origin.longitude = longitude.toDouble();
    origin.source = source.toString();
    origin.consented = consented.toBool();
    const auto selected = dateFrom(selectedAt);
    // The rules in the file's order: consent, latitude, longitude, source, selection time.
    if (!origin.consented || !isCoordinate(origin.latitude, 90) || !isCoordinate(origin.longitude, 180)
        || (origin.source != u"manual" && origin.source != u"device") || !selected)
        return std::nullopt;
    origin.selectedAt = *selected;
    return origin;
}

} // namespace

// m_files is built from the member, because the parameter has been moved from by then; this needs
// m_dataDirectory to stay declared before m_files.
TravelSettingsFile::TravelSettingsFile(QString dataDirectory, TravelPublication &publication, QObject *parent)
    : QObject(parent),
      m_dataDirectory(std::move(dataDirectory)),
      m_publication(publication),
      m_files(m_dataDirectory)
{
}

QString TravelSettingsFile::filePath() const { return m_dataDirectory + QStringLiteral("/travel-settings.json"); }

// Changes memory and tells listeners, but writes nothing; save() has to follow for the change to
// outlast the launch.
void TravelSettingsFile::setSettings(TravelSettings settings)
{
    publishAlways(this, m_settings, std::move(settings), &TravelSettingsFile::settingsChanged);
}

QString TravelSettingsFile::storageWarning()
{
    return QStringLiteral("Travel settings could not be saved or read privately. Changes and alert deduplication may "
                          "last only for this session.");
}

// An empty result means the settings cannot be written, and save() treats it as a failed save.
QByteArray TravelSettingsFile::encode(const TravelSettings &settings)
{
    QJsonObject object;
    object.insert(QStringLiteral("enabled"), settings.enabled);
    object.insert(QStringLiteral("mode"), toString(settings.mode));
    object.insert(QStringLiteral("bufferMinutes"), settings.bufferMinutes);
    if (const auto &origin = settings.origin) {
        object.insert(QStringLiteral("origin"),
                      QJsonObject{{QStringLiteral("latitude"), origin->latitude},
                                  {QStringLiteral("longitude"), origin->longitude},
                                  {QStringLiteral("source"), origin->source},
                                  {QStringLiteral("consented"), origin->consented},
                                  {QStringLiteral("selectedAt"), Json::toReferenceSeconds(origin->selectedAt)}});
        if (!std::isfinite(origin->latitude) || !std::isfinite(origin->longitude) || !origin->selectedAt.isValid())
            return {};
    }
    if (settings.lastRouteAttempt) {
        if (!settings.lastRouteAttempt->isValid())
            return {};
        object.insert(QStringLiteral("lastRouteAttempt"), Json::toReferenceSeconds(*settings.lastRouteAttempt));
    }
    // The object is written even with no deadlines in it, because decode() rejects a file that
    // lacks it.
    QJsonObject deadlines;
    for (auto it = settings.notifiedDeadlines.cbegin(); it != settings.notifiedDeadlines.cend(); ++it) {
        if (!it.value().isValid())
            return {};
        deadlines.insert(it.key(), Json::toReferenceSeconds(it.value()));
    }
    object.insert(QStringLiteral("notifiedDeadlines"), deadlines);
    // The JSON writer would turn a number that is not finite into null; such a record has no file form.
    if (!std::isfinite(settings.bufferMinutes))
        return {};
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Types are checked first and values after; the first broken rule rejects the whole file, so a
// caller gets complete settings or none.
std::optional<TravelSettingsFile::TravelSettings> TravelSettingsFile::decode(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue enabled = object.value(u"enabled");
    const QJsonValue mode = object.value(u"mode");
    const QJsonValue buffer = object.value(u"bufferMinutes");
    const QJsonValue origin = object.value(u"origin");
    const QJsonValue attempt = object.value(u"lastRouteAttempt");
    const QJsonValue deadlines = object.value(u"notifiedDeadlines");
    TravelSettings settings;
    if (!enabled.isBool() || !mode.isString() || !fromString(mode.toString(), &settings.mode) || !buffer.isDouble()
        || !deadlines.isObject())
        return std::nullopt;
    // Missing and null both mean no origin; a value of another type is an error and is not
    // skipped.
    if (!(origin.isUndefined() || origin.isNull() || origin.isObject()))
        return std::nullopt;
    if (!(attempt.isUndefined() || attempt.isNull() || attempt.isDouble()))
        return std::nullopt;
    settings.enabled = enabled.toBool();
    settings.bufferMinutes = buffer.toDouble();

    // The rules in order: buffer, the number of alert keys, each key and date, the last attempt,
    // then the origin; an invalid origin rejects the whole file.
    if (!std::isfinite(settings.bufferMinutes) || settings.bufferMinutes < 0 || settings.bufferMinutes > 120)
        return std::nullopt;
    const QJsonObject keys = deadlines.toObject();
    if (keys.size() > TravelLimits::MaximumNotifiedDeadlines)
        return std::nullopt;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        const auto date = dateFrom(it.value());
        // Length is counted in code points, not UTF-16 units, so a character stored as a surrogate
        // pair counts once.
        if (it.key().toUcs4().size() != DeadlineKeyLength || !date)
            return std::nullopt;
        settings.notifiedDeadlines.insert(it.key(), *date);
    }
    if (attempt.isDouble()) {
        const auto date = dateFrom(attempt);
        if (!date)
            return std::nullopt;
        settings.lastRouteAttempt = *date;
    }
    if (origin.isObject()) {
        settings.origin = originFrom(origin.toObject());
        if (!settings.origin)
            return std::nullopt;
    }
    return settings;
}

void TravelSettingsFile::load(const QDateTime &now)
{
    // A file that cannot be used is named in the error and kept aside before the first save
    // replaces it; the defaults apply meanwhile. The settings hold the origin, a place the user
    // may not want others to see: a file others can read is made private at once.
    const QString name = PrivateFile::nameOf(filePath());
    const DamagedFiles::Read read = m_files.read(name, TravelLimits::MaximumSettingsBytes, true);
    m_lastNotice = read.notice;
    std::optional<TravelSettings> decoded;
    // A read that gives neither an error nor bytes passes both branches, and the defaults stay
    // without a new warning.
    if (read.error)
        m_persistenceError = read.error;
    else if (read.bytes && !(decoded = decode(*read.bytes)))
        m_persistenceError = m_files.reportInvalid(name, CodedError::file(CodedError::CoderReadCorrupt));
    m_publication.setLastError(m_persistenceError);
    if (!decoded)
        return;
    // msecsTo() is positive when the stamp lies ahead of now. With a lifetime of 900 seconds the
    // bound is 900,000 ms: a stamp 20 minutes ahead (1,200,000) becomes now, one 10 minutes ahead
    // (600,000) stays. Past stamps give negative numbers and stay too.
    if (decoded->lastRouteAttempt
        && now.msecsTo(*decoded->lastRouteAttempt) > qint64(TravelLimits::RouteLifetimeSeconds) * 1000)
        decoded->lastRouteAttempt = now;
    setSettings(*std::move(decoded));
}

void TravelSettingsFile::save()
{
    const QByteArray bytes = encode(m_settings);
    std::optional<QString> notice;
    // Empty bytes stop the expression before write(), so the file on disk is left as it was.
    const bool saved = !bytes.isEmpty() && m_files.write(PrivateFile::nameOf(filePath()), bytes, &notice, nullptr);
    if (notice)
        m_lastNotice = notice;
    if (saved) {
        // The comparison has to come before the reset below, while m_persistenceError still holds
        // the text shown. A different error in the line is not this class's to clear and stays.
        if (m_publication.lastError() == m_persistenceError)
            m_publication.setLastError(std::nullopt);
        m_persistenceError.reset();
        return;
    }
    m_persistenceError = storageWarning();
    m_publication.setLastError(m_persistenceError);
}
