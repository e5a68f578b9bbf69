/*
 * Writes a bookmark as compact JSON and later checks it against what stat finds at the stored
 * path. Both directions share the keys and statPath(), so the two identities are read the same
 * way. Failures of stat carry its errno, while refusals of the input carry the class's own domain
 * and code.
 */
#include "Platform/Desktop/InodeFileAccess.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QString PathKey = QStringLiteral("path");
const QString DeviceKey = QStringLiteral("device");
const QString InodeKey = QStringLiteral("inode");
const QString ScopedKey = QStringLiteral("scoped");

std::nullopt_t fail(CodedError *error, const QString &text)
{
    if (error)
        *error = CodedError{InodeFileAccess::errorDomain(), InodeFileAccess::FailureCode, text};
    return std::nullopt;
}

bool statPath(const QString &path, struct stat *st, CodedError *error)
{
    if (::stat(QFile::encodeName(path).constData(), st) == 0)
        return true;
    // EIO fills in when errno holds no positive value, so a failure never carries code 0.
    if (error)
        *error = CodedError::posix(errno > 0 ? errno : EIO);
    return false;
}

} // namespace

std::optional<QByteArray> InodeFileAccess::createBookmark(const QUrl &file, Creation options, CodedError *error)
{
    if (!file.isLocalFile())
        return fail(error, QStringLiteral("Only local files can be bookmarked."));
    // The cleaned path is both checked and stored: /home/x/../b.txt becomes /home/b.txt.
    const QString path = QDir::cleanPath(file.toLocalFile());
    struct stat st = {};
    if (!statPath(path, &st, error))
        return std::nullopt;
    // JSON numbers are doubles, so both numbers are stored as such.
    const QJsonObject bookmark{{PathKey, path},
                               {DeviceKey, double(st.st_dev)},
                               {InodeKey, double(st.st_ino)},
                               {ScopedKey, options == Creation::securityScopedReadOnly}};
    return QJsonDocument(bookmark).toJson(QJsonDocument::Compact);
}

std::optional<FileAccess::Resolved> InodeFileAccess::resolveBookmark(const QByteArray &bookmark, Resolution options,
                                                                     CodedError *error)
{
    if (bookmark.size() > MaximumBookmarkBytes)
        return fail(error, QStringLiteral("The bookmark data is damaged."));
    const QJsonDocument document = QJsonDocument::fromJson(bookmark);
    const QJsonObject object = document.object();
    const QString path = object.value(PathKey).toString();
    // Malformed or empty data gives a document that is no object, and a missing key gives an empty
    // path or a value that is no number, so each ends here before the file system is touched.
    if (!document.isObject() || !path.startsWith(u'/') || !object.value(DeviceKey).isDouble()
        || !object.value(InodeKey).isDouble())
        return fail(error, QStringLiteral("The bookmark data is damaged."));
    // A missing flag reads as false and is refused like a plain bookmark.
    if (options == Resolution::securityScoped && !object.value(ScopedKey).toBool())
        return fail(error, QStringLiteral("The bookmark carries no security scope."));
    struct stat st = {};
    if (!statPath(path, &st, error))
        return std::nullopt;
    Resolved resolved;
    resolved.url = QUrl::fromLocalFile(path);
    // The fresh numbers are converted to double too, so any rounding is the same on both sides. If
    // inode 120 was stored and 121 is there now, the URL is still returned, with stale set.
    resolved.stale = double(st.st_dev) != object.value(DeviceKey).toDouble()
        || double(st.st_ino) != object.value(InodeKey).toDouble();
    return resolved;
}
