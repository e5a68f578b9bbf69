#pragma once

#include "Base/CodedError.h"

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <optional>

// Lasting references to files the user chose (bookmarks) and the access the system grants to
// them. A bookmark outlives a restart and follows the file while it exists; an access opened on
// a URL must be closed exactly once.
class FileAccess
{
public:
    FileAccess() = default;
    virtual ~FileAccess() = default;
    FileAccess(const FileAccess &) = delete;
    FileAccess &operator=(const FileAccess &) = delete;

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
    // True when an access was opened on the URL and must later be closed with stopAccessing().
    virtual bool startAccessing(const QUrl &url) = 0;
    virtual void stopAccessing(const QUrl &url) = 0;
};
