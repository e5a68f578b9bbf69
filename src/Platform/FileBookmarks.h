#pragma once

#include "Base/CodedError.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <optional>

// Lasting references to files the user chose (bookmarks): they outlive a restart and follow the
// file while it exists. Making and resolving one reads the file system, which a share that stopped
// answering can hold for as long as it likes, so these calls are for worker threads.
class FileBookmarks
{
public:
    FileBookmarks() = default;
    virtual ~FileBookmarks() = default;
    FileBookmarks(const FileBookmarks &) = delete;
    FileBookmarks &operator=(const FileBookmarks &) = delete;

    enum class Creation {
        securityScopedReadOnly, // a bookmark that also grants read access after a restart
        plain,
    };
    enum class Resolution {
        securityScoped, // without user interface or mounting, with the access the bookmark grants
        plain,          // without user interface or mounting
    };
    struct Resolved
    {
        QUrl url;
        // The file is reachable but the bookmark should be made again.
        bool stale = false;
    };

    virtual std::optional<QByteArray> createBookmark(const QUrl &file, Creation options, CodedError *error) = 0;
    virtual std::optional<Resolved> resolveBookmark(const QByteArray &bookmark, Resolution options,
                                                    CodedError *error) = 0;
};
