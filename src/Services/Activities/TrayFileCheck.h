#pragma once

#include "Services/Activities/TrayFileIndex.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <optional>

// The file-system checks behind the tray: what counts as a file it can hold, and whether two
// locations name one file. Only file-system calls on the caller's values, so any thread may run
// them.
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

    // One entry's file to check when access is restored; `location` and `failure` are the
    // outcome of regularFile().
    struct Check
    {
        qsizetype index = 0;
        QUrl base;
        bool stale = false;
        std::optional<QUrl> location;
        QString failure;
        TrayFileIdentity identity;
    };
    static void check(QList<Check> &checks);

    // A file being added, with the outcome of regularFile() for it.
    struct Addition
    {
        QUrl url;
        bool accessed = false;
        std::optional<QUrl> location;
        QString failure;
        TrayFileIdentity identity;
    };
    // An entry already held whose identity is not known yet.
    struct HeldIdentity
    {
        QUuid id;
        QUrl url;
        TrayFileIdentity identity;
    };
    static void check(QList<Addition> &additions, QList<HeldIdentity> &held);

    static QString localFilesOnlyText();
    static QString regularFileOnlyText();
    static QString fileAccessUnavailableText();
};
