/*
 * Reads and writes named JSON files in one data directory and keeps the last error and notice that
 * the services using it share. Loading passes the bytes through the file's rules, the JSON parser
 * and the decoder; saving goes the other way and applies the same size limit before anything is
 * written. The file access itself, with the handling of damaged copies, is left to m_damagedFiles.
 * Rules have to be set before a file is first loaded or saved, and loadIfNeeded() runs the
 * registered restore steps once.
 */
#include "Services/Activities/ActivityStorage.h"

#include "Base/CodedError.h"
#include "Base/Published.h"
#include "Models/ActivityModels.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <algorithm>

// m_damagedFiles is built from the cleaned m_dataDirectory, so that member must stay declared
// before it: members are initialised in the order of their declaration.
ActivityStorage::ActivityStorage(const QString &dataDirectory, QObject *parent)
    : QObject(parent),
      m_dataDirectory(QDir::cleanPath(dataDirectory)),
      m_damagedFiles(m_dataDirectory)
{
}

void ActivityStorage::setRules(const QString &name, FileRules rules) { m_rules.insert(name, std::move(rules)); }

// Returns a copy with the standard over-size text filled in where none was set. A name without
// registered rules gets default ones.
ActivityStorage::FileRules ActivityStorage::rules(const QString &name) const
{
    FileRules found = m_rules.value(name);
    if (found.overSizeText.isEmpty())
        found.overSizeText = savedDataOverSizeText();
    return found;
}

QString ActivityStorage::savedDataOverSizeText()
{
    return QStringLiteral("The saved data exceeds the restart read limit. The previous file was kept.");
}

// Clears the error only when its text is one of those given, so a caller can end its own failure
// without wiping a newer one from elsewhere.
void ActivityStorage::clearLastError(std::initializer_list<QString> settled)
{
    if (m_lastError && std::find(settled.begin(), settled.end(), *m_lastError) != settled.end())
        setLastError(std::nullopt);
}

void ActivityStorage::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &ActivityStorage::lastErrorChanged);
    // Callers tell whether an operation failed by the counter, since a failure may repeat the text.
    if (message) {
        // Clearing the error leaves both of these alone, so a failure can still be noticed after
        // its message has gone.
        ++m_failureRevision;
        m_latestFailureMessage = message;
    }
}

void ActivityStorage::setLastNotice(const std::optional<QString> &notice)
{
    publishAlways(this, m_lastNotice, notice, &ActivityStorage::lastNoticeChanged);
}

void ActivityStorage::loadIfNeeded()
{
    if (m_loaded)
        return;
    // Set before the steps run, because a step may call something that calls loadIfNeeded() again;
    // otherwise that would start the steps over without end.
    m_loaded = true;
    for (const std::function<void()> &step : std::as_const(m_restoreSteps))
        step();
}

std::optional<QJsonValue> ActivityStorage::loadJson(const QString &name)
{
    const FileRules fileRules = rules(name);
    // Notice, error and bytes are handled separately: a read can bring a notice and still give
    // usable bytes.
    const DamagedFiles::Read read = m_damagedFiles.read(name, fileRules.limit, fileRules.secret);
    if (read.notice)
        setLastNotice(read.notice);
    if (read.error)
        setLastError(read.error);
    if (!read.bytes)
        return std::nullopt;
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(*read.bytes, &parse);
    if (parse.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    reportUnreadable(name, CodedError::file(CodedError::CoderReadCorrupt));
    return std::nullopt;
}

void ActivityStorage::reportUnreadable(const QString &name, const CodedError &failure)
{
    setLastError(m_damagedFiles.reportInvalid(name, failure));
}

template<class T> std::optional<T> ActivityStorage::load(const QString &name)
{
    const std::optional<QJsonValue> root = loadJson(name);
    if (!root)
        return std::nullopt;
    // Decoded into a local value that is returned only on success, so a half-filled one never
    // reaches the caller.
    T value{};
    Json::DecodeError error;
    if (Json::decodeValue(*root, &value, &error))
        return value;
    reportUnreadable(name, CodedError::file(CodedError::CoderReadCorrupt, error.description()));
    return std::nullopt;
}

template<class T> bool ActivityStorage::save(const T &value, const QString &name)
{
    QString failure;
    if (saveQuietly(value, name, &failure))
        return true;
    setLastError(failure);
    return false;
}

QString ActivityStorage::notEncodableText(const QString &name)
{
    return QStringLiteral("Could not save ") + name + QStringLiteral(": ")
        + QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");
}

template<class T> bool ActivityStorage::saveQuietly(const T &value, const QString &name, QString *failure)
{
    QJsonValue encoded;
    // A JSON document holds an array or an object at its top, so a bare number or string is
    // refused here. The failure text is written only when false is returned, and the pointer must
    // not be null.
    if (!Json::encodeValue(value, &encoded) || !(encoded.isArray() || encoded.isObject())) {
        *failure = notEncodableText(name);
        return false;
    }
    const QByteArray bytes = encoded.isArray() ? QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact);
    return saveBytes(bytes, name, failure);
}

// The templates are defined in this source file, so other files can link only against the types
// instantiated here. A new saved type needs its own lines.
template std::optional<QList<TrayFile>> ActivityStorage::load<QList<TrayFile>>(const QString &);
template std::optional<TimerState> ActivityStorage::load<TimerState>(const QString &);
template std::optional<ActivitySettings> ActivityStorage::load<ActivitySettings>(const QString &);
template std::optional<CalendarSettings> ActivityStorage::load<CalendarSettings>(const QString &);
template bool ActivityStorage::save<QList<TrayFile>>(const QList<TrayFile> &, const QString &);
template bool ActivityStorage::save<TimerState>(const TimerState &, const QString &);
template bool ActivityStorage::save<ActivitySettings>(const ActivitySettings &, const QString &);
template bool ActivityStorage::save<CalendarSettings>(const CalendarSettings &, const QString &);
template bool ActivityStorage::saveQuietly<QList<TrayFile>>(const QList<TrayFile> &, const QString &, QString *);

bool ActivityStorage::saveBytes(const QByteArray &bytes, const QString &name, QString *failure)
{
    const auto fail = [&](const QString &description) {
        *failure = QStringLiteral("Could not save ") + name + QStringLiteral(": ") + description;
        return false;
    };
    // Whatever is saved must be readable at the next launch, which applies the same limit.
    const FileRules fileRules = rules(name);
    // Data exactly at the limit is still written. Above it, the function returns before the write,
    // so the file on disk stays as it was.
    if (bytes.size() > fileRules.limit)
        return fail(fileRules.overSizeText);

    CodedError error;
    std::optional<QString> notice;
    const bool written = m_damagedFiles.write(name, bytes, &notice, &error);
    // Published whether or not the write succeeded.
    if (notice)
        setLastNotice(notice);
    return written || fail(error.description);
}
