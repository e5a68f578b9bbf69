#pragma once

#include "Platform/FileBookmarks.h"
#include "Services/Activities/TrayFileIndex.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

// The file-system checks behind the tray: what counts as a file it can hold, whether two
// locations name one file, and the bookmarks that keep them. Only file-system calls on the
// caller's values, so any thread may run them; the tray runs them on a worker, since a share that
// stopped answering holds every call that reaches it.
class TrayFileCheck final
{
public:
    TrayFileCheck() = delete;

    // The canonical location (standardized, links resolved) of a readable local regular file,
    // or none with the sentence saying why not; `identity`, when given, receives the file's.
    static std::optional<QUrl> regularFile(const QUrl &url, QString *failure, TrayFileIdentity *identity = nullptr);
    // What the location names now: its canonical path, and its device and inode while it exists.
    static TrayFileIdentity identity(const QUrl &url);
    // Both URLs name one file: equal canonical paths, or the same device and inode.
    static bool sameFile(const QUrl &a, const QUrl &b);

    // A bookmark of the file, security-scoped where the host can make one and plain otherwise;
    // without `bookmarks` (a host without them) none, and that is no failure.
    static bool makeBookmark(FileBookmarks *bookmarks, const QUrl &url, std::optional<QByteArray> *bookmark,
                             CodedError *error);

    // One entry's file to check when access is restored: its bookmark is resolved (which gives the
    // base, and whether the bookmark is made again), then the base is checked with regularFile();
    // `location` and `failure` are the outcome, and `atUse` the file checked once more for an
    // action that takes it.
    struct Check
    {
        qsizetype index = 0;
        QUrl base;
        std::optional<QByteArray> bookmark;
        bool stale = false;
        std::optional<QUrl> location;
        QString failure;
        TrayFileIdentity identity;
        std::optional<QUrl> atUse;
        QString atUseFailure;
    };
    // `forAction`: each file that passed is checked again as an action is about to take it.
    static void check(QList<Check> &checks, FileBookmarks *bookmarks, bool forAction = false);

    // A file being added, with the outcome of regularFile() for it and, when it passed, its
    // bookmark (or why none could be made).
    struct Addition
    {
        QUrl url;
        bool accessed = false;
        std::optional<QUrl> location;
        QString failure;
        TrayFileIdentity identity;
        std::optional<QByteArray> bookmark;
        std::optional<QString> bookmarkFailure;
        // The entry of a file handed over that waits for this check.
        std::optional<QUuid> pending;
    };
    // An entry already held whose identity is not known yet.
    struct HeldIdentity
    {
        QUuid id;
        QUrl url;
        TrayFileIdentity identity;
    };
    // Checks the additions and learns the identities of the held entries. An addition that would
    // match an entry of `index` by device and inode alone is taken as that entry only once a fresh
    // look at the entry's own path finds that inode still there (an editor's save may have freed
    // it for another file): each entry so looked at goes into `held` with what it is now.
    static void check(QList<Addition> &additions, QList<HeldIdentity> &held, TrayFileIndex index,
                      FileBookmarks *bookmarks);

    static QString localFilesOnlyText();
    static QString regularFileOnlyText();
    static QString fileAccessUnavailableText();
};
