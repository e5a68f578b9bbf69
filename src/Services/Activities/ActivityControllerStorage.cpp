// The activity controller's saved files: reading with damage handling, saving through the
// private write after copying a damaged original aside, the one-time restore, and the check
// that a file chosen by the user is a readable local regular file.

#include "Services/Activities/ActivityController.h"

#include "Platform/NativeNotifications.h"
#include "Base/Clock.h"
#include "Base/MivoError.h"
#include "Base/MivoPrivateFile.h"
#include "Base/Published.h"
#include "Base/UniqueFd.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A damaged file of any name is copied aside whole up to this size.
constexpr qint64 PreservedFileLimit = ActivityController::TrayFileLimit;
constexpr qsizetype TokenLength = 64;

// A description ends a sentence of its own; inside a longer message its full stop would double.
QString withoutFinalStop(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

QString decodedPath(const QUrl &url) { return url.path(QUrl::FullyDecoded); }

// The standardized path with every symbolic link resolved; the standardized path alone when
// it cannot be resolved (errno in *error).
QString canonicalPath(const QString &path, int *error = nullptr)
{
    const QString standardized = QDir::cleanPath(path);
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(standardized).constData(), resolved)) {
        if (error)
            *error = errno > 0 ? errno : EIO;
        return standardized;
    }
    if (error)
        *error = 0;
    return QFile::decodeName(resolved);
}

// 64 characters, each a digit or a lower-case letter a to f.
bool isValidToken(const QString &token)
{
    const QByteArray bytes = token.toUtf8();
    if (bytes.size() != TokenLength)
        return false;
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

QString ActivityController::filePath(const QString &name) const { return m_dataDirectory + u'/' + name; }

void ActivityController::markDamaged(const QString &name) { m_damagedPersistenceFiles.insert(name); }

std::optional<QJsonValue> ActivityController::loadJson(const QString &name)
{
    using Status = MivoPrivateFile::ReadStatus;
    const qint64 limit = name == trayFileName() ? TrayFileLimit : SavedFileLimit;
    const MivoPrivateFile::ReadResult read = MivoPrivateFile::read(filePath(name), {limit, false});

    std::optional<MivoError> failure;
    switch (read.status) {
    case Status::Missing:
        return std::nullopt;
    case Status::OpenFailed:
        // A link or a file we may not open: nothing of it was seen, so nothing is promised.
        markDamaged(name);
        setLastError(QStringLiteral("Could not read ") + name
                     + QStringLiteral(". The original file was left unchanged."));
        return std::nullopt;
    case Status::StatusFailed:
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        failure = MivoError::cocoa(MivoError::FileReadCorruptFile);
        break;
    case Status::ReadFailed:
        failure = MivoPrivateFile::posixError(read.error);
        break;
    case Status::Read:
        if (read.bytes.isEmpty())
            failure = MivoError::cocoa(MivoError::FileReadCorruptFile);
        break;
    }

    if (!failure) {
        QJsonParseError parse;
        const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parse);
        if (parse.error == QJsonParseError::NoError)
            return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        failure = MivoError::cocoa(MivoError::CoderReadCorrupt);
    }
    reportUnreadable(name, *failure);
    return std::nullopt;
}

void ActivityController::reportUnreadable(const QString &name, const MivoError &failure)
{
    markDamaged(name);
    setLastError(QStringLiteral("Could not read ") + name + QStringLiteral(": ") + withoutFinalStop(failure.description)
                 + QStringLiteral(". The original will be preserved before replacement."));
}

template<class T> std::optional<T> ActivityController::load(const QString &name)
{
    const std::optional<QJsonValue> root = loadJson(name);
    if (!root)
        return std::nullopt;
    T value{};
    MivoJson::DecodeError error;
    if (MivoJson::decodeValue(*root, &value, &error))
        return value;
    reportUnreadable(name, MivoError::cocoa(MivoError::CoderReadCorrupt, error.description()));
    return std::nullopt;
}

template<class T> bool ActivityController::save(const T &value, const QString &name)
{
    QString failure;
    if (saveQuietly(value, name, &failure))
        return true;
    setLastError(failure);
    return false;
}

template<class T> bool ActivityController::saveQuietly(const T &value, const QString &name, QString *failure)
{
    QJsonValue encoded;
    if (!MivoJson::encodeValue(value, &encoded) || !(encoded.isArray() || encoded.isObject())) {
        *failure = QStringLiteral("Could not save ") + name + QStringLiteral(": ")
            + QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");
        return false;
    }
    const QByteArray bytes = encoded.isArray() ? QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact);
    return saveBytes(bytes, name, failure);
}

template std::optional<QList<TrayFile>> ActivityController::load<QList<TrayFile>>(const QString &);
template std::optional<MivoTimerState> ActivityController::load<MivoTimerState>(const QString &);
template std::optional<ActivitySettings> ActivityController::load<ActivitySettings>(const QString &);
template bool ActivityController::save<QList<TrayFile>>(const QList<TrayFile> &, const QString &);
template bool ActivityController::save<MivoTimerState>(const MivoTimerState &, const QString &);
template bool ActivityController::save<ActivitySettings>(const ActivitySettings &, const QString &);
template std::optional<CalendarSettings> ActivityController::load<CalendarSettings>(const QString &);
template bool ActivityController::save<CalendarSettings>(const CalendarSettings &, const QString &);
template bool ActivityController::saveQuietly<QList<TrayFile>>(const QList<TrayFile> &, const QString &, QString *);

bool ActivityController::saveBytes(const QByteArray &bytes, const QString &name, QString *failure)
{
    const auto fail = [&](const QString &description) {
        *failure = QStringLiteral("Could not save ") + name + QStringLiteral(": ") + description;
        return false;
    };
    // Whatever is saved must be readable at the next launch, which applies the same limit.
    const bool tray = name == trayFileName();
    if (bytes.size() > (tray ? TrayFileLimit : SavedFileLimit))
        return fail(tray ? trayOverSizeText() : savedDataOverSizeText());

    if (const int e = MivoPrivateFile::createDirectories(m_dataDirectory))
        return fail(MivoPrivateFile::posixError(e).description);
    // The directory is checked once and every step below acts on that one directory, so a link
    // or a foreign directory put in its place meanwhile is never written into.
    MivoError error;
    const UniqueFd directory = MivoPrivateFile::openPrivateDirectory(m_dataDirectory, &error);
    if (!directory)
        return fail(error.description);

    if (m_damagedPersistenceFiles.contains(name) && !preserveDamaged(directory.get(), name, &error))
        return fail(error.description);
    if (!MivoPrivateFile::writeAt(directory.get(), name, bytes, &error))
        return fail(error.description);
    return true;
}

// Copies a damaged original aside before anything replaces it; without a copy nothing is
// written, so the user's data is never lost.
bool ActivityController::preserveDamaged(int directoryFd, const QString &name, MivoError *error)
{
    using Status = MivoPrivateFile::ReadStatus;
    const MivoPrivateFile::ReadResult original = MivoPrivateFile::readAt(directoryFd, name,
                                                                         {PreservedFileLimit, false});
    switch (original.status) {
    case Status::Missing:
        m_damagedPersistenceFiles.remove(name);
        return true;
    case Status::OpenFailed:
    case Status::ReadFailed:
        *error = MivoPrivateFile::posixError(original.error);
        return false;
    case Status::StatusFailed:
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        *error = MivoError::cocoa(MivoError::FileReadCorruptFile);
        return false;
    case Status::Read:
        break;
    }
    if (original.bytes.size() != original.size) {
        *error = MivoError::cocoa(MivoError::FileReadCorruptFile);
        return false;
    }
    const QString copy = name + QStringLiteral(".recovery.") + MivoJson::uuidText(QUuid::createUuid());
    if (!MivoPrivateFile::writeAt(directoryFd, copy, original.bytes, error))
        return false;
    setLastNotice(QStringLiteral("The original ") + name + QStringLiteral(" was preserved as ") + copy + u'.');
    m_damagedPersistenceFiles.remove(name);
    return true;
}

void ActivityController::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    restoreSettings();
    restoreTray();
    restoreTimer();
}

void ActivityController::restoreSettings()
{
    const QString name = settingsFileName();
    if (const std::optional<ActivitySettings> saved = load<ActivitySettings>(name))
        m_settings = *saved;
    if (m_settings.incomingURLToken && !isValidToken(*m_settings.incomingURLToken)) {
        // Dropped in memory only: the file keeps it until the next settings save copies it aside.
        m_settings.incomingURLToken.reset();
        markDamaged(name);
        setLastError(
            QStringLiteral("The saved notification API token is invalid. Enable the API again to create a new token."));
    }
    setNativeNotificationsFlag(m_settings.nativeNotificationsEnabled);
    publishIfChanged(this, m_incomingURLAuthorization,
                     m_settings.incomingURLToken ? QStringLiteral("Authorized") : QStringLiteral("Disabled"),
                     &ActivityController::incomingURLAuthorizationChanged);
}

void ActivityController::restoreTray()
{
    const QString name = trayFileName();
    const std::optional<QList<TrayFile>> saved = load<QList<TrayFile>>(name);
    if (!saved)
        return;
    if (saved->size() > MaximumTrayFiles) {
        markDamaged(name);
        setLastError(savedTrayOverCapacityText());
        return;
    }
    // Only file locations can be in the tray, and an id names one entry: the first wins.
    QList<TrayFile> kept;
    QSet<QUuid> ids;
    for (const TrayFile &file : *saved) {
        if (file.url.scheme() != QLatin1StringView("file") || ids.contains(file.id))
            continue;
        ids.insert(file.id);
        kept.append(file);
    }
    publishAlways(this, m_files, kept, &ActivityController::filesChanged);
    if (kept.size() < saved->size()) {
        markDamaged(name);
        setLastError(savedTrayEntriesSkippedText());
    }
}

void ActivityController::restoreTimer()
{
    const QString name = timerFileName();
    const std::optional<MivoTimerState> saved = load<MivoTimerState>(name);
    if (!saved) {
        removeTimerNotification(false);
        return;
    }
    MivoTimerState timer = *saved;
    const bool validIdentifier = timer.notificationIdentifier
        && isTimerNotificationIdentifier(*timer.notificationIdentifier);
    // Comparisons with a value that is not a number are false, so such a value fails each test.
    const QDateTime now = m_clock.now();
    const double duration = timer.duration;
    bool valid = std::isfinite(duration) && duration >= 0 && duration <= MaximumTimerSeconds
        && std::isfinite(timer.remaining) && timer.remaining >= 0 && timer.remaining <= duration
        && (!timer.endsAt || timer.endsAt->isValid());
    if (valid && timer.running) {
        valid = duration > 0 && timer.endsAt && double(now.msecsTo(*timer.endsAt)) / 1000.0 <= duration + 1.0;
    }

    if (!valid) {
        if (validIdentifier) {
            if (NativeNotifications *center = nativeNotificationCenter())
                center->removePending({*timer.notificationIdentifier});
        }
        markDamaged(name);
        setLastError(QStringLiteral("The saved timer is invalid. Start a new timer to replace it."));
        return;
    }

    bool rewrite = false;
    if (!timer.running)
        timer.endsAt.reset();
    if (!validIdentifier) {
        if (timer.running) {
            timer.notificationIdentifier = QStringLiteral("Tessaryn.timer.") + MivoJson::uuidText(QUuid::createUuid());
            rewrite = true;
        } else {
            timer.notificationIdentifier.reset();
        }
    }
    publishTimer(timer);
    if (rewrite)
        saveTimer();
    // A paused or finished timer has no pending native notification.
    if (!m_timer.running)
        removeTimerNotification(false);
}

bool ActivityController::saveTray(const QList<TrayFile> &files, QString *failure)
{
    if (files.size() > MaximumTrayFiles) {
        if (failure)
            *failure = trayOverCapacityText();
        else
            setLastError(trayOverCapacityText());
        return false;
    }
    if (!failure)
        return save(files, trayFileName());
    return saveQuietly(files, trayFileName(), failure);
}

bool ActivityController::saveTimer() { return save(m_timer, timerFileName()); }

bool ActivityController::saveSettings() { return save(m_settings, settingsFileName()); }

std::optional<QUrl> ActivityController::regularFile(const QUrl &url, QString *failure)
{
    const QString host = url.host();
    const QString path = decodedPath(url);
    const bool local = url.scheme() == QLatin1StringView("file")
        && (host.isEmpty() || host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        && url.userInfo().isEmpty() && url.port() == -1 && !url.hasQuery() && !url.hasFragment()
        && path.startsWith(u'/') && !path.contains(QChar(0));
    if (!local) {
        *failure = localFilesOnlyText();
        return std::nullopt;
    }

    int error = 0;
    const QString resolved = canonicalPath(path, &error);
    struct stat st = {};
    if (error == 0 && ::stat(QFile::encodeName(resolved).constData(), &st) != 0)
        error = errno > 0 ? errno : EIO;
    if (error != 0) {
        *failure = MivoPrivateFile::posixError(error).description;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        *failure = regularFileOnlyText();
        return std::nullopt;
    }
    if (::access(QFile::encodeName(resolved).constData(), R_OK) != 0) {
        *failure = fileAccessUnavailableText();
        return std::nullopt;
    }
    return QUrl::fromLocalFile(resolved);
}

bool ActivityController::sameFile(const QUrl &a, const QUrl &b)
{
    const QString first = canonicalPath(decodedPath(a));
    const QString second = canonicalPath(decodedPath(b));
    if (first == second)
        return true;
    // Hard links and other spellings of one file: a file that no longer exists matches only by path.
    struct stat x = {};
    struct stat y = {};
    if (::stat(QFile::encodeName(first).constData(), &x) != 0 || ::stat(QFile::encodeName(second).constData(), &y) != 0)
        return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}
