/*
 * Judges files through the file system: whether a URL names a readable regular local file, and
 * which path and inode it stands for. Both check() overloads pass their items through
 * regularFile(). The one for restores first turns bookmarks into URLs; the one for additions makes
 * bookmarks afterwards and matches the file against a copy of the index. Outcomes are written into
 * the caller's lists, so one item's failure leaves the others to run, and nothing is kept between
 * calls.
 */
#include "Services/Activities/TrayFileCheck.h"

#include "Base/PrivateFile.h"
#include "Base/PseudoFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString trayDecodedPath(const QUrl &url) { return url.path(QUrl::FullyDecoded); }

// The standardized path with every symbolic link resolved; the standardized path alone when
// it cannot be resolved (errno in *error).
QString trayCanonicalPath(const QString &path, int *error = nullptr)
{
    // cleanPath() folds ".." as text before any link is followed: /a/link/../b becomes /a/b,
    // wherever link points.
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

QString TrayFileCheck::localFilesOnlyText()
{
    return QStringLiteral("Only local file URLs are supported. Download the file first.");
}

QString TrayFileCheck::regularFileOnlyText()
{
    return QStringLiteral("Choose an existing regular file, rather than a folder or device.");
}

QString TrayFileCheck::fileAccessUnavailableText()
{
    return QStringLiteral("File access is unavailable. Add the file again using a file picker or the file manager.");
}

std::optional<QUrl> TrayFileCheck::regularFile(const QUrl &url, QString *failure, TrayFileIdentity *identity)
{
    const QString host = url.host();
    const QString path = trayDecodedPath(url);
    const bool local = url.scheme() == QLatin1StringView("file")
        && (host.isEmpty() || host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0)
        && url.userInfo().isEmpty() && url.port() == -1 && !url.hasQuery() && !url.hasFragment()
        && path.startsWith(u'/') && !path.contains(QChar(0));
    if (!local) {
        *failure = localFilesOnlyText();
        return std::nullopt;
    }

    int error = 0;
    const QString resolved = trayCanonicalPath(path, &error);
    struct stat st = {};
    if (error == 0 && ::stat(QFile::encodeName(resolved).constData(), &st) != 0)
        error = errno > 0 ? errno : EIO;
    if (error != 0) {
        *failure = PrivateFile::posixError(error).description;
        return std::nullopt;
    }
    // stat() ran on the resolved path, so a link is judged by its target: one to a folder is
    // refused.
    if (!S_ISREG(st.st_mode) || PseudoFiles::isPseudoFile(resolved)) {
        *failure = regularFileOnlyText();
        return std::nullopt;
    }
    if (::access(QFile::encodeName(resolved).constData(), R_OK) != 0) {
        *failure = fileAccessUnavailableText();
        return std::nullopt;
    }
    // Written only on success; a refusal leaves the caller's value as it was.
    if (identity)
        *identity = {resolved, std::pair<quint64, quint64>(st.st_dev, st.st_ino)};
    return QUrl::fromLocalFile(resolved);
}

TrayFileIdentity TrayFileCheck::identity(const QUrl &url)
{
    TrayFileIdentity identity{trayCanonicalPath(trayDecodedPath(url)), std::nullopt};
    // A file that no longer exists is known by its path alone.
    struct stat st = {};
    if (::stat(QFile::encodeName(identity.path).constData(), &st) == 0)
        identity.node = std::pair<quint64, quint64>(st.st_dev, st.st_ino);
    return identity;
}

bool TrayFileCheck::sameFile(const QUrl &a, const QUrl &b) { return identity(a).matches(identity(b)); }

// Success is told by the return value, not by an empty error: the first attempt may have written
// one before the plain attempt succeeded.
bool TrayFileCheck::makeBookmark(FileBookmarks *bookmarks, const QUrl &url, std::optional<QByteArray> *bookmark,
                                 CodedError *error)
{
    bookmark->reset();
    if (!bookmarks)
        return true;
    if (auto scoped = bookmarks->createBookmark(url, FileBookmarks::Creation::securityScopedReadOnly, error)) {
        *bookmark = std::move(scoped);
        return true;
    }
    if (auto plain = bookmarks->createBookmark(url, FileBookmarks::Creation::plain, error)) {
        *bookmark = std::move(plain);
        return true;
    }
    return false;
}

void TrayFileCheck::check(QList<Check> &checks, FileBookmarks *bookmarks, bool forAction)
{
    for (Check &entry : checks) {
        // Without a bookmark, or the service to resolve it, the base the caller gave is checked as
        // it is.
        if (entry.bookmark && bookmarks) {
            CodedError error;
            auto resolved = bookmarks->resolveBookmark(*entry.bookmark, FileBookmarks::Resolution::securityScoped,
                                                       &error);
            if (!resolved)
                resolved = bookmarks->resolveBookmark(*entry.bookmark, FileBookmarks::Resolution::plain, &error);
            if (!resolved) {
                entry.location.reset();
                entry.failure = error.description;
                continue;
            }
            entry.base = resolved->url;
            entry.stale = resolved->stale;
        }
        entry.location = regularFile(entry.base, &entry.failure, &entry.identity);
        // A stale bookmark is replaced only once its file has passed, and failing to replace it
        // fails the entry even though the file is readable.
        if (entry.location && entry.stale) {
            CodedError error;
            if (!makeBookmark(bookmarks, entry.base, &entry.bookmark, &error)) {
                entry.location.reset();
                entry.failure = error.description;
                continue;
            }
        }
        if (entry.location && forAction)
            entry.atUse = regularFile(*entry.location, &entry.atUseFailure);
    }
}

void TrayFileCheck::check(QList<Addition> &additions, QList<HeldIdentity> &held, TrayFileIndex index,
                          FileBookmarks *bookmarks)
{
    // The index is this call's own copy: what is put into it steers the matching below, and the
    // caller learns of it only through the held list.
    for (HeldIdentity &entry : held) {
        entry.identity = identity(entry.url);
        index.put(entry.id, entry.identity);
    }
    QSet<QUuid> confirmed;
    for (Addition &addition : additions) {
        addition.location = regularFile(addition.url, &addition.failure, &addition.identity);
        if (!addition.location)
            continue;
        CodedError error;
        if (!makeBookmark(bookmarks, addition.url, &addition.bookmark, &error))
            addition.bookmarkFailure = error.description;
        // Each entry is looked at once; one that no longer has the inode gives way to the next.
        while (const std::optional<QUuid> match = index.find(addition.identity)) {
            // An equal path needs no further look. Otherwise, say entry E is known as /d/a with
            // inode 7, and /d/b arrives with inode 7 on the same device: /d/a is looked at again.
            // If it now has inode 9, E is filed under 9 and the next find() no longer gives E; if
            // it still has 7, find() returns E and the confirmed set ends the loop.
            const std::optional<TrayFileIdentity> known = index.identityOf(*match);
            if (!known || known->path == addition.identity.path || confirmed.contains(*match))
                break;
            confirmed.insert(*match);
            const TrayFileIdentity now = identity(QUrl::fromLocalFile(known->path));
            held.append({*match, QUrl::fromLocalFile(known->path), now});
            index.put(*match, now);
        }
    }
}
