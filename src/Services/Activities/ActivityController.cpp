#include "Services/Activities/ActivityController.h"

#include "Platform/CalendarAuthorization.h"
#include "Platform/Workspace.h"
#include "Base/MivoError.h"
#include "Base/Clock.h"
#include "Base/MivoPrivateFile.h"
#include "Base/Published.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr qsizetype MaximumNotificationLinkBytes = 20'000;
// A damaged file of any name is copied aside whole up to this size.
constexpr qint64 PreservedFileLimit = ActivityController::TrayFileLimit;
// What encoding a value that JSON cannot hold reports.
constexpr int CoderInvalidValue = 4866;
const QString CalendarUsageDescriptionKey = QStringLiteral("NSCalendarsFullAccessUsageDescription");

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

} // namespace

ActivityController::ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                       BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_bundle(std::move(bundle)),
      m_dataDirectory(QDir::cleanPath(dataDirectory))
{
}

ActivityController::~ActivityController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
}

QString ActivityController::trayFileName() { return QStringLiteral("activity-tray.json"); }

QString ActivityController::trayFullText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. No files from this import were added. Remove some tray files, then try again.");
}

QString ActivityController::trayOverCapacityText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. The previous tray was kept.");
}

QString ActivityController::savedTrayOverCapacityText()
{
    return QStringLiteral("The saved file tray exceeds the ") + QString::number(MaximumTrayFiles)
        + QStringLiteral("-file limit. The original will be preserved before replacement.");
}

QString ActivityController::savedTrayEntriesSkippedText()
{
    return QStringLiteral("The saved file tray contained invalid or duplicate entries. Those entries were skipped; "
                          "the original will be preserved before saving.");
}

QString ActivityController::trayOverSizeText()
{
    return QStringLiteral("The file tray exceeds its 16 MiB saved-data limit, including bookmarks. The previous tray "
                          "was kept. Remove some tray files, then try again.");
}

QString ActivityController::savedDataOverSizeText()
{
    return QStringLiteral("The saved data exceeds the restart read limit. The previous file was kept.");
}

QString ActivityController::localFilesOnlyText()
{
    return QStringLiteral("Only local file URLs are supported. Download the file first.");
}

QString ActivityController::regularFileOnlyText()
{
    return QStringLiteral("Choose an existing regular file, rather than a folder or device.");
}

QString ActivityController::fileAccessUnavailableText()
{
    return QStringLiteral("File access is unavailable. Add the file again using a file picker or Finder.");
}

QString ActivityController::notificationLinkInvalidText() { return QStringLiteral("Invalid notification API URL."); }

QString ActivityController::notificationLinkParametersText()
{
    return QStringLiteral("The notification URL contains unknown or duplicate parameters.");
}

QString ActivityController::notificationLinkAuthorizationText()
{
    return QStringLiteral("Notification URL access is disabled or its authorization token is invalid.");
}

void ActivityController::start()
{
    if (m_started)
        return;
    m_started = true;
    loadIfNeeded();
    refreshCalendar();

    // System events are handled in a later turn of the main loop, and only while started.
    QPointer<ActivityController> self(this);
    auto later = [self, this](void (ActivityController::*reaction)()) {
        return [self, this, reaction] {
            m_scheduler.post([self, reaction] {
                if (self && self->m_started)
                    (self.data()->*reaction)();
            });
        };
    };
    if (m_platform.workspace) {
        m_observers.append(connect(m_platform.workspace, &Workspace::applicationDidBecomeActive, this,
                                   later(&ActivityController::refreshCalendar)));
        m_observers.append(
            connect(m_platform.workspace, &Workspace::didWake, this, later(&ActivityController::refreshCalendar)));
    }
    m_calendarRefreshTimer = m_scheduler.every(60s, 10s, [this] {
        if (m_started)
            refreshCalendar();
    });
}

void ActivityController::stop()
{
    m_started = false;
    m_calendarRefreshTimer.cancel();
    m_calendarRead.cancel();
    // A read still under way is dropped when it returns.
    ++m_calendarReadRevision;
    m_lastCalendarActivityCheck.reset();
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    clearCalendarSnapshot();
}

void ActivityController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &ActivityController::lastErrorChanged);
    // Callers tell whether an operation failed by the counter, since a failure may repeat the text.
    if (message) {
        ++m_failureRevision;
        m_latestFailureMessage = message;
    }
}

void ActivityController::setLastNotice(const std::optional<QString> &notice)
{
    publishAlways(this, m_lastNotice, notice, &ActivityController::lastNoticeChanged);
}

// --- Saved files

QString ActivityController::filePath(const QString &name) const { return m_dataDirectory + u'/' + name; }

void ActivityController::markDamaged(const QString &name) { m_damagedPersistenceFiles.insert(name); }

template<class T> std::optional<T> ActivityController::load(const QString &name)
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
        if (parse.error != QJsonParseError::NoError) {
            failure = MivoError::cocoa(MivoError::CoderReadCorrupt);
        } else {
            const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
            T value{};
            MivoJson::DecodeError error;
            if (MivoJson::decodeValue(root, &value, &error))
                return value;
            failure = MivoError::cocoa(MivoError::CoderReadCorrupt, error.description());
        }
    }
    markDamaged(name);
    setLastError(QStringLiteral("Could not read ") + name + QStringLiteral(": ")
                 + withoutFinalStop(failure->description)
                 + QStringLiteral(". The original will be preserved before replacement."));
    return std::nullopt;
}

template<class T> bool ActivityController::save(const T &value, const QString &name)
{
    const auto fail = [&](const QString &description) {
        setLastError(QStringLiteral("Could not save ") + name + QStringLiteral(": ") + description);
        return false;
    };

    QJsonValue encoded;
    if (!MivoJson::encodeValue(value, &encoded) || !(encoded.isArray() || encoded.isObject()))
        return fail(QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
    const QByteArray bytes = encoded.isArray() ? QJsonDocument(encoded.toArray()).toJson(QJsonDocument::Compact)
                                               : QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact);
    // Whatever is saved must be readable at the next launch, which applies the same limit.
    const bool tray = name == trayFileName();
    if (bytes.size() > (tray ? TrayFileLimit : SavedFileLimit))
        return fail(tray ? trayOverSizeText() : savedDataOverSizeText());

    if (const int e = MivoPrivateFile::createDirectories(m_dataDirectory))
        return fail(MivoPrivateFile::posixError(e).description);

    const QString path = filePath(name);
    if (m_damagedPersistenceFiles.contains(name)) {
        // The damaged original is copied aside before anything replaces it; without a copy
        // nothing is written, so the user's data is never lost.
        using Status = MivoPrivateFile::ReadStatus;
        const MivoPrivateFile::ReadResult original = MivoPrivateFile::read(path, {PreservedFileLimit, false});
        switch (original.status) {
        case Status::Missing:
            m_damagedPersistenceFiles.remove(name);
            break;
        case Status::OpenFailed:
        case Status::ReadFailed:
            return fail(MivoPrivateFile::posixError(original.error).description);
        case Status::StatusFailed:
        case Status::NotRegular:
        case Status::NotPrivate:
        case Status::TooLarge:
            return fail(MivoError::cocoa(MivoError::FileReadCorruptFile).description);
        case Status::Read: {
            if (original.bytes.size() != original.size)
                return fail(MivoError::cocoa(MivoError::FileReadCorruptFile).description);
            const QString copy = name + QStringLiteral(".recovery.") + MivoJson::uuidText(QUuid::createUuid());
            MivoError error;
            if (!MivoPrivateFile::write(original.bytes, filePath(copy), &error))
                return fail(error.description);
            setLastNotice(QStringLiteral("The original ") + name + QStringLiteral(" was preserved as ") + copy + u'.');
            m_damagedPersistenceFiles.remove(name);
            break;
        }
        }
    }

    MivoError error;
    if (!MivoPrivateFile::write(bytes, path, &error))
        return fail(error.description);
    return true;
}

void ActivityController::loadIfNeeded()
{
    if (m_loaded)
        return;
    m_loaded = true;

    const QString trayName = trayFileName();
    if (const std::optional<QList<TrayFile>> saved = load<QList<TrayFile>>(trayName)) {
        if (saved->size() > MaximumTrayFiles) {
            markDamaged(trayName);
            setLastError(savedTrayOverCapacityText());
        } else {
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
                markDamaged(trayName);
                setLastError(savedTrayEntriesSkippedText());
            }
        }
    }
}

// --- File tray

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

bool ActivityController::saveTray(const QList<TrayFile> &files)
{
    if (files.size() > MaximumTrayFiles) {
        setLastError(trayOverCapacityText());
        return false;
    }
    return save(files, trayFileName());
}

void ActivityController::addFiles(const QList<QUrl> &urls)
{
    loadIfNeeded();
    // This host keeps no security-scoped bookmarks: an entry stands on its canonical location,
    // which is checked again whenever the file is used.
    QList<TrayFile> working = m_files;
    QStringList failures;
    for (const QUrl &url : urls) {
        QString failure;
        const std::optional<QUrl> location = regularFile(url, &failure);
        if (!location) {
            failures.append(lastPathComponent(url) + QStringLiteral(": ") + failure);
            continue;
        }
        const auto match = std::find_if(working.begin(), working.end(),
                                        [&](const TrayFile &entry) { return sameFile(entry.url, *location); });
        if (match != working.end()) {
            // A file already in the tray keeps its identity and place.
            match->url = *location;
            match->name = lastPathComponent(*location);
            match->bookmarkData.reset();
            match->isAvailable = true;
            match->accessError.reset();
            continue;
        }
        if (working.size() >= MaximumTrayFiles) {
            // All or nothing, so that the user can tell what this import did.
            setLastError(trayFullText());
            return;
        }
        TrayFile entry;
        entry.url = *location;
        entry.name = lastPathComponent(*location);
        working.append(entry);
    }

    // A tray that was not saved is not shown: it would be gone at the next launch.
    if (!saveTray(working))
        return;
    publishAlways(this, m_files, std::move(working), &ActivityController::filesChanged);
    if (!failures.isEmpty())
        setLastError(failures.mid(0, 3).join(u'\n'));
}

void ActivityController::setNotifications(const QList<MivoNotification> &notifications)
{
    publishAlways(this, m_notifications, notifications, &ActivityController::notificationsChanged);
}

bool ActivityController::handleIncomingURL(const QUrl &url)
{
    QStringList schemes{QStringLiteral("tessaryn"), QStringLiteral("tessaryn-dev")};
    for (const QString &scheme : m_bundle.urlSchemes())
        schemes.append(scheme.toLower());
    // Links that are not ours are left to the caller to report.
    if (!schemes.contains(url.scheme().toLower()))
        return false;
    if (url.host().toLower() != QLatin1String("notify"))
        return false;

    if (url.toEncoded().size() > MaximumNotificationLinkBytes) {
        setLastError(notificationLinkInvalidText());
        return false;
    }
    const QString path = url.path();
    if (!(path.isEmpty() || path == QLatin1String("/")) || !url.userName().isEmpty() || !url.password().isEmpty()
        || url.port() != -1 || url.hasFragment()) {
        setLastError(notificationLinkInvalidText());
        return false;
    }

    QSet<QString> seen;
    const QUrlQuery query(url);
    for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
        Q_UNUSED(value);
        const bool known = name == QLatin1String("token") || name == QLatin1String("title")
            || name == QLatin1String("body");
        if (!known || seen.contains(name)) {
            setLastError(notificationLinkParametersText());
            return false;
        }
        seen.insert(name);
    }

    // The link interface is on only while a token is stored, and this build stores none yet:
    // every link is refused with the same message as a wrong token, which reveals nothing.
    setLastError(notificationLinkAuthorizationText());
    return false;
}

void ActivityController::refreshCalendar()
{
    ++m_calendarReadRevision;
    m_calendarRead.cancel();

    if (!m_calendarEnabled) {
        setCalendarAuthorization(QStringLiteral("Disabled"));
        clearCalendarSnapshot();
        return;
    }
    if (!m_calendarSettingsValid) {
        setCalendarAuthorization(QStringLiteral("Saved calendar settings need review"));
        clearCalendarSnapshot();
        return;
    }
    const QString status = authorizationText();
    setCalendarAuthorization(status);
    if (status != QLatin1String("Authorized")) {
        clearCalendarSnapshot();
        return;
    }

    const quint64 revision = m_calendarReadRevision;
    m_calendarRead = m_scheduler.after(120ms, [this, revision] {
        if (revision != m_calendarReadRevision)
            return;
        // The host has no calendar store yet, so a read finds no events.
        m_upcomingCalendarEvents.clear();
        publishCalendarPresentation();
        updateCalendarActivity();
    });
}

void ActivityController::setCalendarEnabled(bool enabled)
{
    if (enabled == m_calendarEnabled)
        return;
    publishAlways(this, m_calendarEnabled, enabled, &ActivityController::calendarEnabledChanged);
    m_lastCalendarActivityCheck.reset();
    refreshCalendar();
}

void ActivityController::setCalendarDetailsHidden(bool hidden)
{
    publishIfChanged(this, m_calendarDetailsHidden, hidden, &ActivityController::calendarDetailsHiddenChanged);
}

void ActivityController::publishCalendarPresentation()
{
    // Time to leave gets the events unredacted; it masks them by its own flag.
    if (onRoutingEvents)
        onRoutingEvents(calendarReadable() ? m_upcomingCalendarEvents : QList<MivoEvent>());

    const QDateTime now = m_clock.now();
    QList<MivoEvent> visible;
    for (const MivoEvent &event : std::as_const(m_upcomingCalendarEvents)) {
        const bool running = event.end > now;
        const bool instantAhead = event.end == event.start && event.start >= now;
        if (running || instantAhead)
            visible.append(calendarPresentation(event));
    }
    publishAlways(this, m_events, std::move(visible), &ActivityController::eventsChanged);
}

void ActivityController::updateCalendarActivity()
{
    // Without events (the host has no calendar store yet) there is no activity and no alert.
    if (m_upcomingCalendarEvents.isEmpty())
        publishIfChanged(this, m_eventActivity, std::optional<MivoEventActivity>(),
                         &ActivityController::eventActivityChanged);
}

MivoEvent ActivityController::calendarPresentation(const MivoEvent &event) const
{
    if (!m_calendarDetailsHidden)
        return event;
    MivoEvent redacted = event;
    redacted.title = QStringLiteral("Calendar event");
    redacted.location.clear();
    redacted.calendarName = QStringLiteral("Calendar");
    redacted.meetingURL.reset();
    return redacted;
}

bool ActivityController::calendarReadable() const
{
    return m_calendarEnabled && m_calendarSettingsValid && m_platform.calendarAuthorization
        && m_platform.calendarAuthorization->status() == CalendarAuthorizationStatus::fullAccess;
}

QString ActivityController::authorizationText() const
{
    if (!m_platform.calendarAuthorization)
        return QStringLiteral("Unavailable");
    switch (m_platform.calendarAuthorization->status()) {
    case CalendarAuthorizationStatus::notDetermined:
        return m_bundle.hasUsageDescription(CalendarUsageDescriptionKey) ? QStringLiteral("Not requested")
                                                                         : QStringLiteral("Unavailable");
    case CalendarAuthorizationStatus::restricted:
        return QStringLiteral("Restricted");
    case CalendarAuthorizationStatus::denied:
        return QStringLiteral("Denied");
    case CalendarAuthorizationStatus::fullAccess:
        return QStringLiteral("Authorized");
    case CalendarAuthorizationStatus::writeOnly:
        return QStringLiteral("Write-only \u2014 reading unavailable");
    }
    return QStringLiteral("Unavailable");
}

void ActivityController::clearCalendarSnapshot()
{
    m_upcomingCalendarEvents.clear();
    publishCalendarPresentation();
    updateCalendarActivity();
}

void ActivityController::setCalendarAuthorization(const QString &text)
{
    publishIfChanged(this, m_calendarAuthorization, text, &ActivityController::calendarAuthorizationChanged);
}
