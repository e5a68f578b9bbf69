#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

// The file-system checks behind the tray: what counts as a file it can hold, and whether two
// locations name one file. Only file-system calls on the caller's values, so any thread may run
// them.
class TrayFileCheck final
{
public:
    TrayFileCheck() = delete;

    // The canonical location (standardized, links resolved) of a readable local regular file,
    // or none with the sentence saying why not.
    static std::optional<QUrl> regularFile(const QUrl &url, QString *failure);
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
    };
    static void check(QList<Check> &checks);

    static QString localFilesOnlyText();
    static QString regularFileOnlyText();
    static QString fileAccessUnavailableText();
};
