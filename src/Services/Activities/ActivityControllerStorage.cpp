// The activity controller's saved files: reading with damage handling, saving through the
// private write after copying a damaged original aside, the one-time restore, and the check
// that a file chosen by the user is a readable local regular file.

#include "Services/Activities/ActivityController.h"

#include "Platform/NativeNotifications.h"
#include "Base/Clock.h"
#include "Base/MivoError.h"
#include "Base/MivoPrivateFile.h"
#include "Base/MivoPseudoFiles.h"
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

constexpr qsizetype TokenLength = 64;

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

void ActivityController::markDamaged(const QString &name) { m_damagedFiles.mark(name); }

std::optional<QJsonValue> ActivityController::loadJson(const QString &name)
{
    const qint64 limit = name == trayFileName() ? TrayFileLimit : SavedFileLimit;
    // The settings hold the link token: a copy others can read is made private at once.
    const MivoDamagedFiles::Read read = m_damagedFiles.read(name, limit, name == settingsFileName());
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
    reportUnreadable(name, MivoError::cocoa(MivoError::CoderReadCorrupt));
    return std::nullopt;
}

void ActivityController::reportUnreadable(const QString &name, const MivoError &failure)
{
    setLastError(m_damagedFiles.reportInvalid(name, failure));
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

    MivoError error;
    std::optional<QString> notice;
    const bool written = m_damagedFiles.write(name, bytes, &notice, &error);
    if (notice)
        setLastNotice(notice);
    return written || fail(error.description);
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
    if (!S_ISREG(st.st_mode) || MivoPseudoFiles::isPseudoFile(resolved)) {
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
